/*
 * Checks how command line arguments become server options, and the exact texts printed when the
 * server is not to run. Parsing yields a CommandLineOutcome: either run is set and the options
 * count, or the exit code and the two output texts do. The default telnet ports are not part of
 * the parsed list; withDefaultTelnetPorts adds them in a second step, so the tests apply it to the
 * parsed result. These are plain function calls, with no server started.
 */
#include "probeserver/server/server_options.h"

#include <gtest/gtest.h>

using namespace quiver::server;

namespace {

// The arguments come without the program name, which is passed separately as a path. Its last part
// shows up in the version line.
CommandLineOutcome parse(std::vector<std::string_view> args)
{
    return parseCommandLine(args, "/opt/tools/quiverserv");
}

TEST(ServerOptionsTest, NoArgumentsGiveDefaultPorts)
{
    const CommandLineOutcome outcome = parse({});
    ASSERT_TRUE(outcome.run);
    EXPECT_EQ(outcome.options.rpcPort, "3490");
    EXPECT_EQ(outcome.options.listenAddress, "127.0.0.1");
    EXPECT_EQ(withDefaultTelnetPorts(outcome.options.telnetPorts), (std::vector<std::string>{"3025", "4025"}));
}

TEST(ServerOptionsTest, ValueFormsOfEachOption)
{
    // Covers one or two dashes, and values after '=' or in the next argument. The limit may be
    // hexadecimal: 0x10 gives 16.
    CommandLineOutcome outcome = parse(
        {"--port=5000", "-connectscript", "start.scr", "--telnetport=3025,5001", "--apindex", "0x10", "--aplist"});
    ASSERT_TRUE(outcome.run);
    EXPECT_EQ(outcome.options.rpcPort, "5000");
    EXPECT_EQ(outcome.options.startupScript, "start.scr");
    EXPECT_EQ(outcome.options.apQueryLimit, 16u);
    EXPECT_TRUE(outcome.options.apListDisplay);
    // 3025 was already given and keeps its place, so just 4025 is appended.
    EXPECT_EQ(withDefaultTelnetPorts(outcome.options.telnetPorts), (std::vector<std::string>{"3025", "5001", "4025"}));

    // Here the option and its value share one argument, split by a blank. The script option sets
    // the same field as -connectscript above.
    outcome = parse({"--port 1234567", "--script=run.scr", "--bind-address", "0.0.0.0", "--commandline"});
    ASSERT_TRUE(outcome.run);
    EXPECT_EQ(outcome.options.rpcPort, "123456"); // six characters kept
    EXPECT_EQ(outcome.options.startupScript, "run.scr");
    EXPECT_EQ(outcome.options.listenAddress, "0.0.0.0");
    EXPECT_TRUE(outcome.options.commandLine);
}

TEST(ServerOptionsTest, PortAndAplistTogetherAreAccepted)
{
    // The counterpart of the invalid case below, where --aplist stands alone and is refused.
    EXPECT_TRUE(parse({"--port", "3490", "--aplist"}).run);
}

TEST(ServerOptionsTest, ApIndexSpecialValuesMeanNotSet)
{
    for (std::string_view value : {"0", "0x7FFFFFFF", "0x80000000"})
        EXPECT_EQ(parse({"--apindex", value}).options.apQueryLimit, 0u) << value;
    // A leading zero means octal, so 010 is 8 and not 10.
    EXPECT_EQ(parse({"--apindex=010"}).options.apQueryLimit, 8u);
}

TEST(ServerOptionsTest, TelnetPortItemsAreCutToFiveCharactersAndTwentyEntries)
{
    std::string list;
    // Builds 21 ports, 6000 to 6020, one more than the list holds. 6020 is dropped, and so is the
    // port from the second option, which finds the list full.
    for (int port = 6000; port < 6021; ++port)
        list += (list.empty() ? "" : ",") + std::to_string(port);
    CommandLineOutcome outcome = parse({"--telnetport", list, "--telnetport=123456"});
    ASSERT_TRUE(outcome.run);
    ASSERT_EQ(outcome.options.telnetPorts.size(), 20u);
    EXPECT_EQ(outcome.options.telnetPorts.back(), "6019");

    // The defaults get in even when the list is full, at the cost of the last entries: 6018 and
    // 6019 give way to 3025 and 4025, and 6017 at index 17 is the last one kept.
    const std::vector<std::string> ports = withDefaultTelnetPorts(outcome.options.telnetPorts);
    ASSERT_EQ(ports.size(), 20u);
    EXPECT_EQ(ports[17], "6017");
    EXPECT_EQ(ports[18], "3025");
    EXPECT_EQ(ports[19], "4025");

    // An overlong item is shortened, not refused: 1234567 becomes 12345.
    EXPECT_EQ(parse({"--telnetport", "1234567"}).options.telnetPorts, (std::vector<std::string>{"12345"}));
}

struct InvalidCase {
    std::vector<std::string_view> args;
    // The text expected after "Invalid argument:", which for some cases lacks the leading dashes.
    std::string reported;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InvalidCase. Failures then show the arguments instead of raw bytes.
void PrintTo(const InvalidCase &c, std::ostream *os)
{
    for (std::string_view arg : c.args)
        *os << arg << ' ';
}

class ServerOptionsInvalidTest : public ::testing::TestWithParam<InvalidCase>
{
};

// The error goes to standard error while the usage text goes to standard output, and the exit code
// is 1.
TEST_P(ServerOptionsInvalidTest, ReportsTheArgumentAndPrintsUsage)
{
    const CommandLineOutcome outcome = parse(GetParam().args);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.standardError, "Invalid argument:    " + GetParam().reported + "\n\n");
    EXPECT_EQ(outcome.standardOutput, usageText());
}

// The aplist and whatever cases are reported without dashes, the later ones exactly as typed.
// "--telnetport 3050" as a single argument is refused, although --port accepts that form above.
INSTANTIATE_TEST_SUITE_P(Arguments, ServerOptionsInvalidTest,
                         ::testing::Values(InvalidCase{{"--aplist"}, "aplist"}, InvalidCase{{"--whatever"}, "whatever"},
                                           InvalidCase{{"--port", "1", "plain"}, "plain"},
                                           InvalidCase{{"--telnetport 3050"}, "--telnetport 3050"},
                                           InvalidCase{{"--apindex"}, "--apindex"},
                                           InvalidCase{{"--apindex=zz"}, "--apindex=zz"},
                                           InvalidCase{{"--scriptfile", "a"}, "--scriptfile"}));

// A bad port number has its own message and exit code -1, with no "Invalid argument" line. One bad
// item is enough to refuse the list, even after a good one, and the message names that item alone.
TEST(ServerOptionsTest, InvalidTelnetPortExitsWithMinusOne)
{
    const CommandLineOutcome outcome = parse({"--telnetport", "3050,12a"});
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(outcome.standardError, "Ws: server - invalid telnet port number '12a'\n");
}

// The usage text word for word: every option with its value and meaning,
// names in a column of 21 and longer names followed by one blank.
const char *const kUsage = "[--version]          Just print the server's version number.\n"
                           "[--commandline]      Run server in the foreground using a command shell.\n"
                           "[--connectscript] <script>\n"
                           "                     Read in server script.\n"
                           "[--telnetport] <portlist>\n"
                           "                     Allow a telnet connection on any of up to 8 ports in\n"
                           "                     a comma separated list (e.g --telnetport 3050,3075).\n"
                           "                     Ports 3025 and 4025 are always included unless\n"
                           "                     --no-telnet-defaults option is used.\n"
                           "[--no-telnet-defaults] Do not include telnet ports 3025 and 4025.\n"
                           "[--port] <port>      Debug client port (defaults to 3490).\n"
                           "[--bind-address] <address> Listen on this IPv4 address (defaults to 127.0.0.1).\n"
                           "[--apindex] <limit>  Set AP query limit.\n"
                           "[--aplist]           Enable display of device AP list.\n"
                           "\n";

TEST(ServerOptionsTest, HelpAndVersionPrintAndExit)
{
    // The text is compared in full, so a change to an option's help has to be made in kUsage too.
    EXPECT_EQ(usageText(), kUsage);
    EXPECT_EQ(parse({"-help"}).standardOutput, kUsage);
    const CommandLineOutcome version = parse({"--version"});
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.standardOutput.starts_with("Quellwork IDE Ostrel v11.7 ("));
    // The name is the last part of the path that parse() passes in. The option adds a newline that
    // versionLine() itself does not return.
    EXPECT_TRUE(version.standardOutput.ends_with(" - quiverserv build 13)\n"));
}

// The three separators count on whatever system the test runs. Without one, the whole string is
// the name.
TEST(ServerOptionsTest, VersionLineTakesTheFileNameAfterSlashBackslashOrColon)
{
    EXPECT_TRUE(versionLine("C:\\tools\\qs.exe").ends_with(" - qs.exe build 13)"));
    EXPECT_TRUE(versionLine("C:qs.exe").ends_with(" - qs.exe build 13)"));
    EXPECT_TRUE(versionLine("qs").ends_with(" - qs build 13)"));
}

// Ports already given keep their order, and a missing default goes to the end.
TEST(ServerOptionsTest, DefaultsAreNotAddedTwice)
{
    EXPECT_EQ(withDefaultTelnetPorts({"4025", "3025"}), (std::vector<std::string>{"4025", "3025"}));
    EXPECT_EQ(withDefaultTelnetPorts({"3025", "5000"}), (std::vector<std::string>{"3025", "5000", "4025"}));
}

} // namespace
