// The command line of the real program: option forms, errors, the option echo,
// the usage text and the directory defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gdbserver/main/run_stub.h"

namespace stubtest {
namespace {

using Words = std::vector<std::string>;

// Removes the variables that the program reads, so settings in the developer's shell can't change
// a result. run_stub applies the environment list after the removals, so a test can still set any
// of these names on top.
RunOptions clean_environment()
{
    RunOptions options;
    options.unset_environment = {"ZNQSTUB_OPTS", "VYR_DEBUG_TRACE", "ZNQSTUB_FLASHDIR"};
    return options;
}

// The default directories that the program reports are expected relative to where its executable
// lies, so they are derived from STUB_PROGRAM.
std::string program_directory()
{
    return std::filesystem::path(STUB_PROGRAM).parent_path().string();
}

// The effective-options line of "-v --args <words>".
std::string echo_of(const Words &words, RunOptions options = clean_environment())
{
    // With -v the program prints its version and ends with code 0, so the echo can be read without
    // starting a session.
    Words arguments{"-v", "--args"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const RunResult result = run_stub(arguments, options);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and can't be used in
    // a function that returns a string.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string marker = "Ns: Effective options ";
    const std::size_t at = result.err.find(marker);
    if (at == std::string::npos)
        return "<no echo>";
    const std::size_t end = result.err.find('\n', at);
    // The marker is left out, so the result starts with the first echoed word, which is -v.
    return result.err.substr(at + marker.size(), end - at - marker.size());
}

TEST(StubOptions, KeyedValueInTheSameWordOrTheNext)
{
    // The two spellings are compared through their echoes, so this holds whatever the exact format
    // of the echo.
    EXPECT_EQ(echo_of({"--flash-load=app.axf"}), echo_of({"--flash-load", "app.axf"}));
    EXPECT_NE(echo_of({"--flash-load", "f", "--rst"}).find("--flash-load \"f\" --rst"), std::string::npos);
    // A digit used as an option letter is a debug level and is echoed in its long form; in the
    // same way the echo replaces --no-info-roms by --no-info-romdevs.
    EXPECT_NE(echo_of({"-3"}).find("--debug 3"), std::string::npos);
    EXPECT_NE(echo_of({"--no-info-roms"}).find("--no-info-romdevs"), std::string::npos);
    // Clearing drops the regions given before it but is echoed itself. The search for a leftover
    // region includes the opening quote, since "--region" alone would also match --region-clear.
    const std::string cleared = echo_of({"--region", "a,0,0x100", "--region-clear"});
    EXPECT_NE(cleared.find("--region-clear"), std::string::npos) << cleared;
    EXPECT_EQ(cleared.find("--region \""), std::string::npos) << cleared;
}

TEST(StubOptions, ErrorsStopWithTheirMessageAndCode1)
{
    struct ErrorCase {
        Words words;
        std::string message;
    };
    // An unknown word that begins with --flash- gets the more specific message about flash
    // commands. The second case depends on order: --flash-load is refused because --rst came
    // before it. A debug level of 5 lies above the highest level in the usage text, 4.
    const ErrorCase cases[] = {
        {{"--flash-loadx", "app.axf"}, "Ea: invalid --flash-<command> option: --flash-loadx\n"},
        {{"--rst", "--flash-load", "f"}, "Ea: incompatible -flash-x operation specified: --flash-load\n"},
        // A word with two dashes is a long option: no letter catch-all.
        {{"--cxyz"}, "Ea: Unrecognized option: --cxyz\n"},
        {{"--debug=5"}, "Ea: Missing or invalid debug level in '--debug=5'\n"},
    };
    for (const ErrorCase &c : cases) {
        const RunResult result = run_stub(c.words, clean_environment());
        EXPECT_EQ(result.exit_code, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << "expected: " << c.message << "got: " << result.err;
        // Options are checked before the banner is printed, so a refused command line leaves
        // nothing but its error.
        EXPECT_EQ(result.err.find("Quellwork"), std::string::npos) << "no banner after an option error";
        EXPECT_EQ(result.out, "");
    }
}

// Ports out of range, numbers too large for their field and a log that cannot
// be written are refused at start-up, never used cut or wrapped.
TEST(StubOptions, HostileValuesAreErrorsWithCode1)
{
    struct ErrorCase {
        Words words;
        std::string message;
    };
    // Twenty nines exceed even an unsigned 64-bit integer, whose maximum is 18446744073709551615,
    // so the conversion itself overflows, not just the field that receives the value.
    const std::string max = "99999999999999999999";
    // Several values would look valid if they were cut to the width of their field: 4294967299 is
    // 2^32 + 3 and would become debug level 3, 0x100000000 would become 0, and port 70000 would
    // become 4464 in 16 bits. Opening /dev/full succeeds while writing to it fails, so the last
    // case covers a log that can be opened but not written.
    const ErrorCase cases[] = {
        {{"--telnet", "70000"}, "Ea: invalid telnet port (1 to 65535): --telnet\n"},
        {{"--telnet", "0"}, "Ea: invalid telnet port (1 to 65535): --telnet\n"},
        {{"--telnet=23x"}, "Ea: invalid telnet port (1 to 65535): --telnet=23x\n"},
        {{"--stdout", ":telnet:99999"}, "Ea: invalid telnet port (1 to 65535): --stdout\n"},
        {{"--fd", "1:w::telnet:" + max}, "Ea: invalid telnet port (1 to 65535)\n"},
        {{"--quiver-port", max}, "Ea: invalid quiver-port value: --quiver-port\n"},
        {{"--quiver-port", "0"}, "Ea: invalid quiver-port value: --quiver-port\n"},
        {{"--quiver-port", "65536"}, "Ea: invalid quiver-port value: --quiver-port\n"},
        {{"--quiver-port", "-2"}, "Ea: invalid quiver-port value: --quiver-port\n"},
        {{"--msg-port", max}, "Ea: Missing/invalid Message port in msg-port=: --msg-port\n"},
        {{"--coreindex", max}, "Ea: invalid coreindex value: --coreindex\n"},
        {{"--apindex", "0x100000000"}, "Ea: invalid apindex value: --apindex\n"},
        {{"--size", max}, "Ea: invalid size - --size\n"},
        {{"--debug", "4294967299"}, "Ea: Missing or invalid debug level in '--debug'\n"},
        {{"--flash-protect", "1," + max}, "Ea: invalid -flash-protect command: --flash-protect\n"},
        {{"--log", "/dev/full"}, "Ea: Unable to write log file: /dev/full - No space left on device\n"},
    };
    for (const ErrorCase &c : cases) {
        Words words = c.words;
        // With -v at the end, a value wrongly accepted would let the program finish with code 0,
        // which the next check catches, instead of starting a session.
        words.push_back("-v");
        const RunResult result = run_stub(words, clean_environment());
        EXPECT_EQ(result.exit_code, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << "expected: " << c.message << "got: " << result.err;
    }
    // The limits themselves are accepted; -1 is the default Quiver port.
    const std::string echo = echo_of({"--telnet", "65535", "--quiver-port", "1", "--stdin", ":telnet:1"});
    EXPECT_NE(echo.find("--fd 1:w::telnet:65535"), std::string::npos) << echo;
    EXPECT_NE(echo.find("--quiver-port 1"), std::string::npos) << echo;
    // The echo leaves out a port that equals the default, so -1 is accepted but doesn't show up.
    EXPECT_EQ(echo_of({"--quiver-port", "-1"}).find("--quiver-port"), std::string::npos);
}

// A keyed option that ends ZNQSTUB_OPTS takes no value from the command line:
// "--log" there does not turn the first command-line word into a file name.
TEST(StubOptions, EnvironmentOptionsTakeNoValueFromTheCommandLine)
{
    // If --log did take the next word, the log would be a file called --args in the working
    // directory. One left by an earlier run would make the check below fail, so it is removed
    // first, and again afterwards in case this run created it.
    std::filesystem::remove("--args");
    RunOptions options = clean_environment();
    options.environment = {{"ZNQSTUB_OPTS", "--vc --log"}};
    const RunResult result = run_stub({"--args", "-v"}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Ea: No arguments left for key: --log\n"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists("--args"));
    std::filesystem::remove("--args");

    // Within the environment, and within the command line, values still follow.
    options.environment = {{"ZNQSTUB_OPTS", "--vendor Acme"}};
    // The value Acme completes --vendor inside the variable, and S1 completes --probeserial on the
    // command line. The second call shows that the vendor set through the environment takes
    // effect.
    EXPECT_NE(echo_of({"--probeserial", "S1"}, options).find("--probeserial S1"), std::string::npos);
    EXPECT_NE(echo_of({}, options).find("Acme"), std::string::npos);
}

TEST(StubOptions, EnvironmentWordsComeFirstAndAreCutAtALastBlank)
{
    RunOptions options = clean_environment();
    // The error needs --rst to be seen before --flash-load. Since --rst stands only in the
    // variable, getting the error shows that the words of the environment are parsed ahead of
    // those on the command line.
    options.environment = {{"ZNQSTUB_OPTS", "--rst"}};
    const RunResult refused = run_stub({"--flash-load", "f"}, options);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("Ea: incompatible -flash-x operation specified: --flash-load\n"), std::string::npos);

    // 200 characters: the words ending before the last blank in the first 127 count.
    std::string long_value;
    for (int i = 0; i < 24; ++i)
        long_value += "--vc "; // 120 characters
    // These eight characters take positions 121 to 128, so the last blank within the first 127 is
    // at position 120. The whole word is dropped instead of being cut to "--attac", and so is
    // everything after it.
    long_value += "--attach";  // crosses character 127
    while (long_value.size() < 200)
        long_value += " --mi";
    // The loop adds five characters at a time and ends at 203, so the text is trimmed to 200.
    long_value.resize(200);
    options.environment = {{"ZNQSTUB_OPTS", long_value}};
    const std::string echo = echo_of({}, options);
    EXPECT_NE(echo.find("--vc"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("--attach"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("--mi"), std::string::npos) << echo;

    // No blank within the first 127 characters: the variable is ignored.
    options.environment = {{"ZNQSTUB_OPTS", "-pTVK" + std::string(195, 'A')}};
    EXPECT_EQ(echo_of({}, options).find("-p "), std::string::npos);

    // Tabs and newlines separate words too.
    options.environment = {{"ZNQSTUB_OPTS", "--vc\t-pTVK2\n--attach"}};
    // The value attached to the letter in -pTVK2 is echoed as a separate word, hence the blank in
    // the expected text.
    const std::string split = echo_of({}, options);
    EXPECT_NE(split.find("-p TVK2"), std::string::npos) << split;
    EXPECT_NE(split.find("--attach"), std::string::npos) << split;
}

TEST(StubOptions, MoreThan32WordsAreRefused)
{
    Words words(30, "--vc");
    words[0] = "-v"; // 31 words with argv[0]
    RunOptions options = clean_environment();
    EXPECT_EQ(run_stub(words, options).exit_code, 0);
    // Two more words bring the total to 33, which shows that words from the environment count
    // towards the same limit as those on the command line. The first run, with 31, is accepted.
    options.environment = {{"ZNQSTUB_OPTS", "--vc --vc"}};
    const RunResult result = run_stub(words, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Ea: Too many arguments: 33 words given, at most 32"), std::string::npos) << result.err;
}

// Feeds the echo back as the command line; the argument list holds 32 words,
// so the options are checked in groups.
void expect_round_trip(const Words &words)
{
    const std::string first = echo_of(words);
    ASSERT_NE(first, "<no echo>");
    Words again = split_command_line(first);
    ASSERT_GE(again.size(), 1u);
    // Confirms that the word removed below really is the -v of the echo and not one of the options
    // under test.
    ASSERT_EQ(again[0], "-v");
    again.erase(again.begin()); // echo_of adds -v and --args itself
    EXPECT_EQ(echo_of(again), first);
}

TEST(StubOptions, EchoFedBackGivesTheSameEcho)
{
    // These are 26 words, or 29 with the program name, -v and --args, which stays within the 32
    // allowed. A new option has to fit into a group under the same limit.
    expect_round_trip({"--err",
                       "-",
                       "--debug",
                       "2",
                       "--no-info-romdevs",
                       "--iowait",
                       "30",
                       "--no-packed",
                       "--fd",
                       "3:rb:log.txt",
                       "--stdout",
                       ":telnet:4444",
                       "-p",
                       "TVK1",
                       "--vendor",
                       "Acme",
                       "--romstall",
                       "0x2000",
                       "--romstalldelay",
                       "9",
                       "--driver",
                       "cmsis",
                       "--wire",
                       "swd",
                       "-s",
                       "1000"});
    // --flash-load stands before --rst here, because the reverse order is refused. The first
    // number of --flash-protect is 2^32 - 1, the largest that fits in 32 bits. The "--" and its
    // tail come last so that they can't affect how the options before them are read.
    expect_round_trip({"--reset",
                       "core,soft",
                       "--connect-reset",
                       "system",
                       "--region",
                       "ext:0x90000000,0x1000,ext.cfx",
                       "--flash-load",
                       "app.axf",
                       "--rst",
                       "--no-flash-hashing",
                       "--area",
                       "ext",
                       "--base",
                       "0x100",
                       "-c",
                       "12,34",
                       "--rh",
                       "20",
                       "--flash-protect",
                       "4294967295,1",
                       "--",
                       "tail"});
    expect_round_trip({"--cache",
                       "ena",
                       "-g",
                       "--no-log-progress",
                       "--mi",
                       "--flash-dir",
                       "/opt/drivers",
                       "-x",
                       "/opt/parts",
                       "--no-x-bin",
                       "--coreindex",
                       "1",
                       "--probeserial",
                       "S123",
                       "--dapstride",
                       "short",
                       "--rtos",
                       "on",
                       "--vtreftrack",
                       "--quiver-port",
                       "9",
                       "--kill-server"});
    // --region-clear has no region to remove here, yet it must survive the round trip like the
    // other options.
    expect_round_trip({"--region-clear", "--flash-check", "--reset", "hard", "--flash-driver-reset", "corevc",
                       "--telnet", "23", "--info-roms", "--info-paths", "--local-io", "--size", "0x40"});
}

TEST(StubOptions, EchoIsBoundedAt999Characters)
{
    // The 14 pairs make 28 words, or 31 with the three that are always added, so the limit on
    // words isn't reached. Their values alone have 1400 characters, well past the limit of the
    // echo.
    Words words;
    for (int i = 0; i < 14; ++i)
        words.insert(words.end(), {"-x", std::string(100, 'd')});
    EXPECT_EQ(echo_of(words).size(), 999u);
}

TEST(StubProgram, VersionAndHelpExitWith0)
{
    const RunResult version = run_stub({"-v"}, clean_environment());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "");
    // The banner is checked in two pieces, which leaves the text between them open.
    EXPECT_NE(version.err.find("Ns: Quellwork IDE QuiverMulti Driver v1.0 ("), std::string::npos) << version.err;
    EXPECT_NE(version.err.find(" - vyr_emu_cm_quiver build 1)\n"), std::string::npos) << version.err;

    const RunResult help = run_stub({"--help"}, clean_environment());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, "");
    // run_stub passes STUB_PROGRAM as argv[0], and the usage line repeats it unchanged.
    const std::string first_line = std::string("usage: ") + STUB_PROGRAM +
                                   " [-v | --flash-<op> | --reset hard] [arguments]\n";
    // rfind with position 0 can match only at the start of the text, so this is a test for a
    // prefix.
    EXPECT_EQ(help.err.rfind(first_line, 0), 0u) << help.err.substr(0, 200);
    EXPECT_EQ(run_stub({"-h", "--bogus"}, clean_environment()).exit_code, 1); // parsing ends first
}

TEST(StubProgram, UsageTextEntriesAndColumns)
{
    const std::string text = run_stub({"--help"}, clean_environment()).err;
    // A leading newline ties a fragment to the start of a line, so the same words inside a
    // description don't count. Fragments that end in a newline also fix where the line stops.
    const char *telling[] = {
        "\n--apindex <limit>  Debug Access Port AP index query limit (256 default)\n",
        "\n--quiver-port <port> Quiver debug port to connect to\n",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): entries of two lines are one text
        "\n--vendor <name>    Provide the package's vendor (used to find chip details).\n"
        "                   Set to 'Torvane' by default.\n",
        "\n--debug <n>        Log level number. Default is comms (1). levels are:\n"
        "                   0=none, 1=comms, 2=+target, 3=+parse-errs, 4=+commands\n",
        "system, sysresetreq  - SYSRESETREQ\n",
        "core, vectreset - VECTRESET\n",
        "soft - software controlled entry into code\n",
        "\n--probehandle      Probe index (see Ostrel ProbeList command)\n",
        "SYSTCKCAL (0x40000040)",
        "\nArguments for use with GDB (in GDB 'target extended-remote |' command):\n",
    };
    for (const char *line : telling)
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Entries in their order: first section, then the GDB section.
    const char *order[] = {"\n-v ",
                           "\n--args ",
                           "\n--no-info-roms ",
                           "\n--[no-]info-flash ",
                           "\n--flash-<op> ",
                           "\n  driver ",
                           "\n  regions ",
                           "\n--connect ",
                           "\n--flash-dir ",
                           "\n--flash-hashing ",
                           "\n--no-flash-dir-default",
                           "\n-x ",
                           "\n--no-x-bin ",
                           "\n--region-clear ",
                           "\n--region <name>:<a>,<l>,<drv>",
                           "\n--area ",
                           "\n--base ",
                           "\n--size ",
                           "\n--info-paths ",
                           "\n--attach ",
                           "\n--rst ",
                           "\n--no-packed ",
                           "\n--dapstride [auto|standard|long|short]",
                           "\n--apindex ",
                           "\n--quiver-port ",
                           "\n--local-io ",
                           "\n--fd <n>:<m>:<f> ",
                           "\n--iowait halt ",
                           "\n--iowait <n> ",
                           "\n--stdin ",
                           "\n--stdout ",
                           "\n--stderr ",
                           "\n--telnet ",
                           "\nArguments for use",
                           "\n-p ",
                           "\n--vendor ",
                           "\n--log ",
                           "\n-l",
                           "\n--err ",
                           "\n--debug ",
                           "\n--reserve ",
                           "\n--reserve-wp ",
                           "\n--rtck ",
                           "\n-s ",
                           "\n-g ",
                           "\n--mi ",
                           "\n--kill-server ",
                           "\n--reset hard ",
                           "\n--reset <flash-method>[,<ram-method>]",
                           "\n--flash-driver-reset",
                           "\n--vc ",
                           "\n--connect-reset",
                           "\n--preconnectscript",
                           "\n--connectscript",
                           "\n--romstall [default|<address>]",
                           "\n--romstalldelay",
                           "\n--rd ",
                           "\n--rh ",
                           "\n--resetscript",
                           "\n--wire ",
                           "\n--cache ",
                           "\n--cachelib ",
                           "\n--rtos ",
                           "\n--server ",
                           "\n--probehandle ",
                           "\n--probeserial ",
                           "\n--coreindex "};
    std::size_t at = 0;
    for (const char *entry : order) {
        const std::size_t found = text.find(entry, at);
        // This has to stop the test: with npos, found + 1 would wrap to 0 and the next search
        // would start again from the top.
        ASSERT_NE(found, std::string::npos) << entry;
        at = found + 1;
    }
    // Continuation lines are indented to the description column.
    std::size_t line_start = text.find('\n') + 1;
    while (line_start < text.size()) {
        const std::size_t line_end = text.find('\n', line_start);
        const std::string line = text.substr(line_start, line_end - line_start);
        // Exactly two blanks mark a sub-entry, such as "  driver", which is exempt from the column
        // check. Other indented lines continue a description.
        if (!line.empty() && line[0] == ' ' && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            // sub-entry of --flash-<op>
        } else if (!line.empty() && line[0] == ' ') {
            // Column 19 is where descriptions start: "--vendor <name>" has 15 characters and is
            // followed by four blanks.
            EXPECT_EQ(line.find_first_not_of(' '), 19u) << line;
        }
        line_start = line_end + 1;
    }
}

// Gives each test an empty directory of its own and removes it with its contents afterwards. The
// process number in the name keeps test programs that run at the same time apart.
class StubDirectories : public testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("stubdirs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(StubDirectories, DefaultsFollowTheGivenDirectories)
{
    const std::string program_dir = program_directory();
    // Only -x is given, so the flash directory falls back to Flash below the program's directory.
    // For part information the program's directory is added after the one given, which makes it
    // the last in the list.
    const RunResult plain = run_stub({"-v", "--info-paths", "-x", "dir"}, clean_environment());
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_NE(plain.err.find("Ns: Flash driver directories:\nNs:   --flash-dir \"" + program_dir +
                             "/Flash\"\n"
                             "Ns: Part information directories:\nNs:   -x \"dir\"\nNs:   -x \"" +
                             program_dir + "\"\n"),
              std::string::npos)
        << plain.err;

    // An empty -x stands for the program's directory and keeps its place in the order, here ahead
    // of "dir". The expected text runs on into the banner, which shows that the directory isn't
    // added a second time at the end.
    const RunResult here = run_stub({"-v", "--info-paths", "-x", "", "-x", "dir"}, clean_environment());
    EXPECT_NE(here.err.find("Ns: Part information directories:\nNs:   -x \"" + program_dir +
                            "\"\nNs:   -x \"dir\"\n"
                            "Ns: Quellwork"),
              std::string::npos)
        << here.err;

    RunOptions options = clean_environment();
    // With this variable set, the empty --flash-dir is listed as the directory it names, not as
    // the Flash directory beside the program. --no-x-bin removes the default for part information,
    // so that list is empty and says so.
    options.environment = {{"ZNQSTUB_FLASHDIR", dir_.string()}};
    const RunResult none = run_stub({"-v", "--info-paths", "--flash-dir", "", "--no-x-bin"}, options);
    EXPECT_NE(none.err.find("Ns: Flash driver directories:\nNs:   --flash-dir \"" + dir_.string() +
                            "\"\n"
                            "Ns: Part information directories - none set\n"),
              std::string::npos)
        << none.err;
}

TEST_F(StubDirectories, DefaultFlashDriverMustBeFound)
{
    RunOptions options = clean_environment();
    // With no flash directory at all, the error about the driver is followed by a line saying that
    // none are set.
    const RunResult missing = run_stub({"-v", "--flash-driver", "drv.cfx", "--no-flash-dir-default"}, options);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Ea: Can't find the default flash driver 'drv.cfx' in a flash directory\n"
                               "Ea: Flash driver directories - none set\n"),
              std::string::npos)
        << missing.err;

    // The directory exists but is still empty, so the search fails and the error lists where it
    // looked. This run has to come before the driver file is created below.
    const RunResult listed = run_stub({"-v", "--flash-driver", "drv.cfx", "--flash-dir", dir_.string()}, options);
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_NE(listed.err.find("Ea: Flash driver directories:\nEa: --flash-dir \"" + dir_.string() + "\"\n"),
              std::string::npos)
        << listed.err;

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts. The directory now comes from the environment alone, which is enough for
    // the driver to be found.
    std::ofstream(dir_ / "drv.cfx") << "driver";
    options.environment = {{"ZNQSTUB_FLASHDIR", dir_.string()}};
    EXPECT_EQ(run_stub({"-v", "--flash-driver", "drv.cfx"}, options).exit_code, 0);
}

TEST_F(StubDirectories, LogAndErrorFiles)
{
    const std::string log = (dir_ / "stub.log").string();
    const RunResult logged = run_stub({"-v", "--log", log}, clean_environment());
    EXPECT_EQ(logged.exit_code, 0);
    std::ifstream in(log);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("Ns: Quellwork IDE QuiverMulti Driver"), std::string::npos);
    // The log is a copy: the banner still appears on standard error as well.
    EXPECT_NE(logged.err.find("Ns: Quellwork IDE QuiverMulti Driver"), std::string::npos);

    // --log - is standard error: the banner appears there once.
    const RunResult dash = run_stub({"-v", "--log", "-"}, clean_environment());
    // The first and last positions are equal only if the word doesn't occur twice, which is what
    // would happen if the log and standard error were written separately.
    EXPECT_EQ(dash.err.find("Quellwork"), dash.err.rfind("Quellwork"));
    const RunResult letter = run_stub({"-v", "-l"}, clean_environment());
    EXPECT_EQ(letter.err.find("Quellwork"), letter.err.rfind("Quellwork"));

    // The directory "no" doesn't exist, so the file can't be created. For a log this is an error
    // that ends the program with code 1.
    const RunResult bad_log = run_stub({"-v", "--log", (dir_ / "no" / "such.log").string()}, clean_environment());
    EXPECT_EQ(bad_log.exit_code, 1);
    EXPECT_NE(bad_log.err.find("Ea: Unable to open log file: "), std::string::npos);

    const std::string err_file = (dir_ / "stub.err").string();
    const RunResult redirected = run_stub({"-v", "--err", err_file}, clean_environment());
    EXPECT_EQ(redirected.exit_code, 0);
    // With --err the messages move to the file completely, so the original standard error must
    // stay empty.
    EXPECT_EQ(redirected.err, "");
    std::ifstream err_in(err_file);
    const std::string err_content((std::istreambuf_iterator<char>(err_in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err_content.find("Quellwork"), std::string::npos);

    // Unlike a log, an error file that can't be opened gives only a warning: the program goes on
    // with standard error, prints its banner there and ends with 0.
    const RunResult bad_err = run_stub({"-v", "--err", (dir_ / "no" / "x").string()}, clean_environment());
    EXPECT_EQ(bad_err.exit_code, 0);
    EXPECT_NE(bad_err.err.find("Wa: couldn't open '"), std::string::npos);
    EXPECT_NE(bad_err.err.find("Quellwork"), std::string::npos);
}

} // namespace
} // namespace stubtest
