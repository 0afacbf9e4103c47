/*
 * Starts one server process for a test and opens RPC connections to it. The constructor fills a
 * temporary folder, takes two ports, builds the argument list and launches the process. Later
 * client() calls each open a connection of their own to rpcPort.
 */
#pragma once

#include "rpc_client.h"
#include "server_process.h"
#include "test_ports.h"

#include <memory>

namespace quiver::test {

inline constexpr std::uint32_t kStatusBadRequest = 240;

// quiverserv on free loopback ports (no default telnet ports), with a usable
// probe table, for one test.
struct RunningServer {
    explicit RunningServer(std::vector<std::string> extraArgs = {}, bool stdinPipe = false,
                           std::vector<std::string> environment = {})
    {
        writeUsableProbeTable(folder);
        const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
        rpcPort = ports[0];
        telnetPort = ports[1];
        ServerLaunch launch;
        launch.args = {"--no-telnet-defaults", "--port", std::to_string(rpcPort), "--telnetport",
                       std::to_string(telnetPort)};
        launch.args.insert(launch.args.end(), extraArgs.begin(), extraArgs.end());
        launch.scriptsFolder = folder.path() / "Scripts";
        launch.workingFolder = folder.path();
        launch.stdinPipe = stdinPipe;
        launch.environment = std::move(environment);
        process = std::make_unique<ServerProcess>(launch);
    }

    // Throws when no connection can be made, so a test fails here and not on an empty optional.
    RpcClient client()
    {
        std::optional<RpcClient> connection = RpcClient::connect(rpcPort);
        if (!connection)
            throw std::runtime_error("server does not listen");
        return std::move(*connection);
    }

    // Declared before process because members are destroyed in reverse order: the working folder
    // outlives the ServerProcess object.
    TempFolder folder;
    std::uint16_t rpcPort = 0;
    std::uint16_t telnetPort = 0;
    std::unique_ptr<ServerProcess> process;
};

} // namespace quiver::test
