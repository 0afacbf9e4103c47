// The real chain for processor-model tests: the targetsim daemon, quiverserv
// started by libquiverclient, and a connected Emu_if_quiver.
#pragma once

#include "gdbserver/target/probe/emu_if_quiver.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quiver::test {

// One logged DP/AP access of the daemon's target.
struct LoggedAccess {
    std::string port; // "DP0", "AP0", ...
    char direction = 'R';
    unsigned address = 0;
    unsigned value = 0;
    unsigned ack = 0;
};

// start_chain() has to run before connect(): it starts the daemon and sets the port and the
// environment that the later steps depend on. Tests then act through the interface and look at the
// target's side with control() and accesses().
class ChainTest : public ::testing::Test
{
protected:
    static constexpr const char *kSerial = "SIM-A";

    // Devices beyond the default ("hid:SIM-A[:image]") and daemon options.
    void start_chain(const std::string &image = {}, const std::vector<std::string> &options = {})
    {
        daemon.startWith({std::string("hid:") + kSerial + (image.empty() ? "" : ":" + image)}, options);
        folder.write("Scripts/probetable.csv", kSimHidRow);
        port = freeLoopbackPort();
        environment = {
            {"QUIVERCLIENT_SERVER", QUIVERSERV_PATH},
            {"QUIVERCLIENT_SERVER_ARGS", "--no-telnet-defaults"},
            {"QUIVERCLIENT_SERVER_LOG", (folder.path() / "server.log").string()},
            {"QUIVERSERV_SCRIPTS_DIR", (folder.path() / "Scripts").string()},
            {"QUIVER_SIM_SOCKET", daemon.socket()},
        };
        // Set in the test's own process, because the server started from it inherits these
        // variables.
        for (const auto &[name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        remote.quiver_port = port;
    }

    // A connected interface (the caller owns it); null with a failure recorded.
    Emu_if_quiver *connect()
    {
        auto emu = std::make_unique<Emu_if_quiver>(&remote);
        emu->SetSleep([](unsigned) {});
        if (!emu->initialised) {
            ADD_FAILURE() << (emu->last_error_text ? emu->last_error_text : "not initialised");
            return nullptr;
        }
        // Messages of the connect are held back and shown only if it fails.
        testing::internal::CaptureStderr();
        const char *text = emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr);
        const std::string out = testing::internal::GetCapturedStderr();
        if (text) {
            ADD_FAILURE() << text << "\n" << out;
            return nullptr;
        }
        // Until here the unique_ptr destroys the interface on each failing path; now the caller
        // has to.
        return emu.release();
    }

    void TearDown() override
    {
        // Removes the names that start_chain() set; without a chain the list is empty.
        for (const auto &[name, value] : environment)
            ::unsetenv(name.c_str());
    }

    // Opens a new connection per command. Failures come back as text starting with "error:", so a
    // caller has to compare the reply.
    std::string control(const std::string &line)
    {
        TargetSim::SimClient client;
        if (!client.connect(daemon.socket()))
            return "error: no daemon";
        return client.control(line).value_or("error: no answer");
    }
    void clear_log() { EXPECT_EQ(control(std::string("clear-log ") + kSerial), "ok"); }
    std::vector<LoggedAccess> accesses(unsigned last = 2000)
    {
        // After "ok" the reply holds five words per access. Address and value are hexadecimal
        // without needing a prefix, the acknowledge is decimal: "AP0 W 4 20 1" gives value 32.
        std::istringstream in(control(std::string("accesses ") + kSerial + " " + std::to_string(last)));
        std::string word;
        in >> word; // "ok"
        std::vector<LoggedAccess> result;
        LoggedAccess a;
        std::string address, value;
        // Stops at the first incomplete group. An "error: no daemon" reply has too few words for
        // one, so it gives an empty list, just as an empty log does.
        while (in >> a.port >> a.direction >> address >> value >> a.ack) {
            a.address = static_cast<unsigned>(std::stoul(address, nullptr, 16));
            a.value = static_cast<unsigned>(std::stoul(value, nullptr, 16));
            result.push_back(a);
        }
        return result;
    }

    SimDaemon daemon;
    TempFolder folder;
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> environment;
    // connect() passes the address of this member to the interface, so a test should destroy the
    // interface before the fixture goes.
    Gdb_remote remote;
};

} // namespace quiver::test
