/*
 * Sets up a chain for script command tests: a daemon with simulated probes, the server connected
 * to it, and a telnet client on the server. start() has to come first and builds the chain in that
 * order. After that, line() sends a command through the server and returns its output, while
 * control() talks to the daemon directly, past the server.
 */
#pragma once

// quiverserv (the real program) with a telnet session, on simulated probes
// of the targetsim daemon, for the script command tests.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quiver::test {

class TelnetProbeSession
{
public:
    static constexpr const char *kPrompt = "quiver>";

    // `devices` as the daemon takes them ("hid:SIM-A[:IMAGE]").
    // `table` is the probe table the server reads.
    void start(const std::vector<std::string> &devices, const std::vector<std::string> &daemonOptions = {},
               const char *table = kSimHidRow)
    {
        // Returns after waiting for the daemon to accept connections, so the server finds its
        // probes. The table, too, must be written before the server starts.
        daemon_.startWith(devices, daemonOptions);
        folder_.write("Scripts/probetable.csv", table);
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        rpcPort_ = ports[0];
        ServerLaunch launch = launchIn(folder_, {"--no-telnet-defaults", "--port", std::to_string(ports[0]),
                                                 "--telnetport", std::to_string(ports[1])});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_.socket()};
        server_ = std::make_unique<ServerProcess>(launch);
        std::optional<TextClient> telnet = TextClient::connect(ports[1]);
        if (!telnet)
            throw std::runtime_error("no telnet port");
        telnet_.emplace(std::move(*telnet));
        // Takes the greeting and first prompt off the stream; otherwise the first line() would
        // stop at that prompt and return too early.
        telnet_->readUntil(kPrompt);
    }

    // The output of one line, without the prompt that follows it.
    std::string line(const std::string &text, std::chrono::milliseconds patience = std::chrono::milliseconds(5000))
    {
        if (!telnet_->send(text + "\r\n"))
            return "<not sent>";
        std::string answer = telnet_->readUntil(kPrompt, patience).value_or("<no answer>");
        const std::string prompt = kPrompt;
        // Just a prompt at the very end is cut off, so the "<no answer>" text passes through
        // unchanged.
        if (answer.size() >= prompt.size() && answer.compare(answer.size() - prompt.size(), prompt.size(), prompt) == 0)
            answer.resize(answer.size() - prompt.size());
        return answer;
    }

    // Opens a new connection for each call. Failures come back as text, so they show up in the
    // test's comparison.
    std::string control(const std::string &text)
    {
        TargetSim::SimClient sim;
        if (!sim.connect(daemon_.socket()))
            return "no daemon";
        return sim.control(text).value_or("no answer");
    }

    const TempFolder &folder() const { return folder_; }
    const std::string &socket() const { return daemon_.socket(); }
    std::uint16_t rpcPort() const { return rpcPort_; }

private:
    // Destroyed from the bottom up: the telnet client closes, the server is ended, and then its
    // folder and the daemon go.
    SimDaemon daemon_;
    TempFolder folder_;
    std::uint16_t rpcPort_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::optional<TextClient> telnet_;
};

} // namespace quiver::test
