#pragma once

// The probe server object run on a thread of the test, on a free loopback RPC
// port, over the targetsim daemon serving one simulated HID probe, SIM-A,
// through a probe API with one wire driver of type Driver.
#include "probeserver/api/probe_api.h"
#include "probeserver/server/server.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "tests/probeserver/rpc_client.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quiver::test {

template <class Driver>
class InProcessServerFixture : public ::testing::Test
{
protected:
    ~InProcessServerFixture() override
    {
        if (thread_.joinable()) {
            server_->context().stop();
            thread_.join();
        }
    }

    // Starts the daemon, with `daemonOptions`, then the server on its thread.
    void startServer(const std::vector<std::string> &daemonOptions = {})
    {
        daemon_.start({"SIM-A"}, daemonOptions);
        folder_.write("Scripts/probetable.csv", kSimHidRow);
        quiver::server::ServerOptions options;
        options.noTelnetDefaults = true;
        rpcPort_ = freeLoopbackPort();
        options.rpcPort = std::to_string(rpcPort_);
        server_ = std::make_unique<quiver::server::Server>(
            options, quiver::server::ServerEnvironment{0, "quiverserv", folder_.path() / "Scripts"}, api_, interpreter_,
            hotplug_);
        thread_ = std::thread([this] { server_->run(); });
    }

    RpcClient client()
    {
        std::optional<RpcClient> c = RpcClient::connect(rpcPort_);
        if (!c)
            throw std::runtime_error("server does not listen");
        return std::move(*c);
    }

    // One line of the daemon's control protocol, and its answer.
    std::string control(const std::string &line)
    {
        TargetSim::SimClient sim;
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(line).value_or("no answer");
    }

    TempFolder folder_;
    SimDaemon daemon_;
    quiver::transports::SimHidBackend backend_{daemon_.socket()};
    Driver driver_;
    quiver::probes::ProbeManager manager_{backend_, quiver::probes::ProbeDrivers{&driver_, nullptr, nullptr}};
    quiver::probes::ProbeApi api_{manager_, quiver::probes::ProbeApiSettings{}};
    quiver::server::UnknownCommandInterpreter interpreter_;
    quiver::server::NoHotplugMonitor hotplug_;
    std::uint16_t rpcPort_ = 0;
    std::unique_ptr<quiver::server::Server> server_;
    std::thread thread_;
};

} // namespace quiver::test
