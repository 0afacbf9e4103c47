// Which address the real program listens on, and what it says when it cannot.
#include "hostile_clients.h"
#include "running_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quiver::test;
using namespace std::chrono_literals;

namespace {

TEST(ListenAddressTest, ListenersBindLoopbackOnlyByDefault)
{
    RunningServer server;
    std::optional<RpcClient> client = RpcClient::connect(server.rpcPort);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->call(33));
    // Another local address reaches a listener bound to every interface, not this one.
    EXPECT_FALSE(RpcClient::connect(server.rpcPort, 200ms, "127.0.0.2"));
    EXPECT_FALSE(RpcClient::connect(server.telnetPort, 200ms, "127.0.0.2"));
}

TEST(ListenAddressTest, NamedAddressIsUsedByEveryListener)
{
    RunningServer server({"--bind-address", "127.0.0.2"});
    std::optional<RpcClient> client = RpcClient::connect(server.rpcPort, 10s, "127.0.0.2");
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->call(33));
    EXPECT_FALSE(RpcClient::connect(server.rpcPort, 200ms, "127.0.0.1"));
}

TEST(ListenAddressTest, AddressThatCannotBeUsedStopsTheServerAtStartUp)
{
    // Not an address; a name (names are not looked up); not this machine's.
    for (const char *address : {"999.1.1.1", "localhost", "192.0.2.1"}) {
        TempFolder folder;
        writeUsableProbeTable(folder);
        ServerProcess server(launchIn(
            folder, {"--no-telnet-defaults", "--port", std::to_string(freeLoopbackPort()), "--bind-address", address}));
        EXPECT_EQ(server.waitForExit(5s), 1) << address;
        EXPECT_NE(
            server.standardError().find(std::string("Ws: server - cannot listen on address '") + address + "' - "),
            std::string::npos)
            << server.standardError();
    }
}

TEST(ListenAddressTest, AddressOpenToOtherHostsIsWarnedAbout)
{
    RunningServer server({"--bind-address", "0.0.0.0"});
    RpcClient client = server.client();
    EXPECT_TRUE(client.call(33));
    EXPECT_NE(server.process->standardError().find("Ws: server - warning: listening on 0.0.0.0: any host that can "
                                                   "reach the server's ports can run scripts and read and write "
                                                   "files in the script folder as this user\n"),
              std::string::npos)
        << server.process->standardError();

    RunningServer loopback({"--bind-address", "127.0.0.1"});
    RpcClient local = loopback.client();
    EXPECT_TRUE(local.call(33));
    EXPECT_EQ(loopback.process->standardError().find("warning"), std::string::npos);
}

// The standard error of a server whose RPC port is taken, without the
// hot-plug line (on a host without USB) that may come between.
std::string withoutHotplugLine(std::string errors)
{
    if (const auto notices = errors.find("Ws: server - no USB hot-plug notices"); notices != std::string::npos)
        errors.erase(notices, errors.find('\n', notices) + 1 - notices);
    return errors;
}

TEST(ListenAddressTest, RpcPortInUseIsReportedAndTheTelnetPortsServeOn)
{
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    // Nothing else to reach it by: the server exits with code 1, with and
    // without the socket-error trace.
    for (const bool traced : {true, false}) {
        TempFolder folder;
        writeUsableProbeTable(folder);
        ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", port});
        if (traced)
            launch.environment = {"VYR_DEBUG_TRACE=0x1000000"};
        ServerProcess server(launch);
        EXPECT_EQ(server.waitForExit(10s), 1) << server.standardError();
        EXPECT_EQ(withoutHotplugLine(server.standardError()),
                  std::string(traced ? "Ws: server - error binding to client - Address already in use (rc 98)\n" : "") +
                      "Ws: server - failed to bind to '" + port + "'\n");
    }

    // A telnet port keeps it serving: its session runs lines, and the
    // server goes on after the RPC listener has given up.
    {
        TempFolder folder;
        writeUsableProbeTable(folder);
        const std::uint16_t telnetPort = freeLoopbackPort();
        ServerProcess server(
            launchIn(folder, {"--no-telnet-defaults", "--port", port, "--telnetport", std::to_string(telnetPort)}));
        std::optional<TextClient> telnet = TextClient::connect(telnetPort);
        ASSERT_TRUE(telnet) << server.standardError();
        ASSERT_TRUE(telnet->readUntil("quiver>"));
        ASSERT_TRUE(telnet->send("PRINT 42\r\n"));
        EXPECT_EQ(telnet->readUntil("quiver>"), "42\nquiver>");
        // The RPC listener starts a little after the telnet ports, and may
        // give up only after this session has been served.
        const std::string bindFailure = "Ws: server - failed to bind to '" + port + "'\n";
        EXPECT_TRUE(eventually([&] { return withoutHotplugLine(server.standardError()) == bindFailure; }, 10s))
            << server.standardError();
        EXPECT_TRUE(server.running());
        EXPECT_EQ(withoutHotplugLine(server.standardError()), bindFailure);
        ASSERT_TRUE(telnet->send("exit\r\n"));
        EXPECT_EQ(server.waitForExit(5s), 0) << server.standardError();
    }
    close(taken);
}

} // namespace
