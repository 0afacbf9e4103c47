// Telnet and console sessions of the real program.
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

TEST(TelnetSessionTest, PromptsAnswersLinesAndExitStopsTheServer)
{
    RunningServer server;
    std::optional<TextClient> telnet = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(telnet);
    EXPECT_EQ(telnet->readUntil("quiver>"), "quiver>");

    ASSERT_TRUE(telnet->send("PRINT 7\r\n"));
    EXPECT_EQ(telnet->readUntil("quiver>"), "7\nquiver>");

    // One line sent in pieces is run once, when its line feed arrives.
    ASSERT_TRUE(telnet->send("PRI"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(telnet->send("NT 8\r\n"));
    EXPECT_EQ(telnet->readUntil("quiver>"), "8\nquiver>");

    // Two lines in one piece are run one after the other.
    ASSERT_TRUE(telnet->send("PRINT 1\nPRINT 2\n"));
    const std::string twoAnswers = "1\nquiver>2\nquiver>";
    EXPECT_EQ(telnet->readUntil(twoAnswers), twoAnswers);

    ASSERT_TRUE(telnet->send("exit\r\n"));
    EXPECT_EQ(server.process->waitForExit(5s), 0);
}

TEST(TelnetSessionTest, QuitEndsTheSessionAndThePortListensAgain)
{
    RunningServer server;
    RpcClient keepAlive = server.client(); // keeps the watchdog from stopping the server
    ASSERT_TRUE(keepAlive.call(33));

    std::optional<TextClient> first = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->readUntil("quiver>"));
    // The port serves one client at a time: the next one waits unanswered
    // until the first session ends, then gets its prompt.
    std::optional<TextClient> waiting = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->readUntil("quiver>", 300ms));
    ASSERT_TRUE(first->send("quit\r\n"));
    EXPECT_FALSE(first->readUntil("never")); // closed by the server
    EXPECT_TRUE(waiting->readUntil("quiver>"));
    ASSERT_TRUE(waiting->send("quit\r\n"));
    EXPECT_FALSE(waiting->readUntil("never"));

    std::optional<TextClient> second = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->readUntil("quiver>"));
    EXPECT_TRUE(server.process->running());
}

TEST(TelnetSessionTest, LongLinesAreCutIntoPiecesOf512Bytes)
{
    RunningServer server;
    std::optional<TextClient> telnet = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(telnet);
    ASSERT_TRUE(telnet->readUntil("quiver>"));
    // 512 bytes with their line feed, then 512 bytes, then the last 89.
    const std::string text(503, 'a');
    const std::string first = "PRINT \"" + text + "\"\n";
    const std::string second = "PRINT 1" + std::string(505, ' ') + "PRINT 2" + std::string(81, ' ') + "\n";
    ASSERT_EQ(first.size(), 512u);
    ASSERT_EQ(second.size(), 601u);
    ASSERT_TRUE(telnet->send(first + second));
    const std::string answers = text + "\nquiver>1\nquiver>2\nquiver>";
    EXPECT_EQ(telnet->readUntil(answers), answers);
}

TEST(TelnetSessionTest, PortThatCannotBeBoundStopsTheServer)
{
    // A port this test listens on cannot be bound by the server.
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    TempFolder folder;
    writeUsableProbeTable(folder);
    ServerProcess server(
        launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(freeLoopbackPort()), "--telnetport", port}));
    EXPECT_EQ(server.waitForExit(5s), 0);
    close(taken);
    EXPECT_NE(server.standardError().find("telnet server: bind to port " + port + " - "), std::string::npos)
        << server.standardError();
}

TEST(ConsoleSessionTest, RunsLinesFromStandardInputAndStopsAtItsEnd)
{
    RunningServer server({"--commandline"}, true);
    ASSERT_TRUE(server.client().call(33)); // the server is up
    server.process->writeInput("PRINT 5\n");
    for (int i = 0; i < 100 && server.process->standardOutput().find("5\nquiver>") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server.process->standardOutput(), "quiver>5\nquiver>");
    server.process->closeInput();
    EXPECT_EQ(server.process->waitForExit(5s), 0);
}

TEST(ConsoleSessionTest, ExitStatementStopsTheServer)
{
    RunningServer server({"--commandline"}, true);
    server.process->writeInput("EXIT\n");
    EXPECT_EQ(server.process->waitForExit(5s), 0);
}

} // namespace
