// The command line of the real program: texts, exit codes and the ports it serves.
#include "running_server.h"

#include "rpc_client.h"
#include "server_process.h"
#include "test_ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quiver::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Launches the server with different arguments and checks what it prints, how it exits and which
// ports it answers on. Runs that end at once are rows of one parameterized test; the remaining
// tests each start a process, and those that need the server listening connect real clients to it.
// Most launches get a temporary folder with its own probe table, so the outcome depends on the
// arguments. This string is only the opening of the usage text and is compared as a prefix.
const std::string kUsageStart = "[--version]          Just print the server's version number.\n";

// stdoutStart is only a prefix, so an empty one accepts any output; stderrText must match in full.
struct ExitCase {
    std::vector<std::string> args;
    int exitCode;
    std::string stdoutStart;
    std::string stderrText;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its arguments.
void PrintTo(const ExitCase &c, std::ostream *os)
{
    for (const std::string &arg : c.args)
        *os << arg << ' ';
}

class CommandLineExitTest : public ::testing::TestWithParam<ExitCase>
{
};

TEST_P(CommandLineExitTest, PrintsAndExits)
{
    const ExitCase &c = GetParam();
    TempFolder folder;
    writeUsableProbeTable(folder);
    ServerProcess server(launchIn(folder, c.args));
    // Waiting for the exit comes first, so the output compared below is complete.
    ASSERT_EQ(server.waitForExit(10s), c.exitCode);
    EXPECT_TRUE(server.standardOutput().starts_with(c.stdoutStart)) << server.standardOutput();
    EXPECT_EQ(server.standardError(), c.stderrText);
}

// The echoed argument varies: "--unknown" is reported without its dashes, "--port" and "--portx"
// with them. In a port list only the bad entry is named, as "12a" from "3050,12a".
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineExitTest,
    ::testing::Values(ExitCase{{"--help"}, 0, kUsageStart, ""},
                      ExitCase{{"-aplist"}, 1, kUsageStart, "Invalid argument:    aplist\n\n"},
                      ExitCase{{"--unknown"}, 1, kUsageStart, "Invalid argument:    unknown\n\n"},
                      ExitCase{{"3490"}, 1, kUsageStart, "Invalid argument:    3490\n\n"},
                      ExitCase{{"--port"}, 1, kUsageStart, "Invalid argument:    --port\n\n"},
                      ExitCase{{"--portx", "1"}, 1, kUsageStart, "Invalid argument:    --portx\n\n"},
                      ExitCase{{"--telnetport", "12a"}, 255, "", "Ws: server - invalid telnet port number '12a'\n"},
                      ExitCase{{"--telnetport=3050,12a"}, 255, "", "Ws: server - invalid telnet port number '12a'\n"}));

TEST(CommandLineTest, VersionLineNamesTheProgramFile)
{
    ServerLaunch launch;
    launch.args = {"--version"};
    ServerProcess server(launch);
    ASSERT_EQ(server.waitForExit(10s), 0);
    // Build date and time change between builds, so only their shape is matched. The day may start
    // with a space, as in "Dec  7".
    EXPECT_THAT(server.standardOutput(),
                MatchesRegex("Quellwork IDE Ostrel v11\\.7 \\([A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4} "
                             "[0-9]{2}:[0-9]{2}:[0-9]{2} - quiverserv build 13\\)\n"));
}

TEST(CommandLineTest, WithoutUsableProbeTableTheServerEnds)
{
    TempFolder folder;
    folder.write("Scripts/probetable.csv", "// only a comment\n0x1, 0x2, 64, 1, 1, 0, 0, 0, \"HID\", 0xFF00, -1, x\n");
    const std::uint16_t port = freeLoopbackPort();
    ServerProcess server(launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)}));
    // Ending for lack of a probe table still gives exit code 0; only the error text tells it apart
    // from a normal end.
    ASSERT_EQ(server.waitForExit(10s), 0);
    EXPECT_EQ(server.standardError(), "Ws: quiver API - Syntax error reading line 2 of probe table " +
                                          (folder.path() / "Scripts/probetable.csv").string() +
                                          " - first bad field was for Release Number\n"
                                          "Ws: server -No probetable.csv file.\n");
}

TEST(CommandLineTest, UserTelnetPortsAreServedAndAplistIsAcceptedWithThem)
{
    // With two dashes "--aplist" is accepted, while "-aplist" is an error in the exit cases above.
    RunningServer server({"--telnetport=" + std::to_string(freeLoopbackPort()), "--aplist"});
    std::optional<TextClient> first = TextClient::connect(server.telnetPort);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->readUntil("quiver>"));
    RpcClient rpc = server.client();
    EXPECT_TRUE(rpc.call(33));
}

// Binds the fixed default ports, so it runs only when they are free.
TEST(CommandLineTest, NoArgumentsServesRpc3490AndTelnet3025And4025)
{
    for (std::uint16_t port : {3490, 3025, 4025}) {
        if (!loopbackPortFree(port))
            GTEST_SKIP() << "port " << port << " is in use";
    }
    TempFolder folder;
    writeUsableProbeTable(folder);
    ServerProcess server(launchIn(folder, {}));
    {
        std::optional<TextClient> telnet3025 = TextClient::connect(3025);
        std::optional<TextClient> telnet4025 = TextClient::connect(4025);
        std::optional<RpcClient> rpc = RpcClient::connect(3490);
        ASSERT_TRUE(telnet3025 && telnet4025 && rpc);
        EXPECT_TRUE(telnet3025->readUntil("quiver>"));
        EXPECT_TRUE(telnet4025->readUntil("quiver>"));
        EXPECT_TRUE(rpc->call(33));
    }
    // The clients were closed at the end of the block above; the server must then end by itself,
    // with no signal from the test.
    EXPECT_EQ(server.waitForExit(5s), 0);
}

} // namespace
