// The option table in-process: every form and error of the parser, seen
// through the option echo.
#include "gdbserver/session/main/option_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gdbserver/common/dir_path.h"
#include "gdbserver/session/main/option_echo.h"

namespace gdbstub {
namespace {

using Words = std::vector<std::string>;

// Outcome of one parse. The echo and rest are filled only when ok is true; err holds what was
// written to stderr in either case.
struct Parsed {
    bool ok = false;
    std::string err;
    std::string echo;
    std::vector<std::string> rest;
};

// Runs parse_options in-process on the given words, preceded by a program name and "-v", and turns
// the resulting options back into text with echo_options. The result owns copies of its strings,
// so it can outlive the word storage and option structures, which are local to the call.
Parsed parse(const Words &words)
{
    std::vector<std::string> storage{"vyr_emu_cm_quiver", "-v"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char *> pointers;
    // The pointers are taken once storage is complete, because inserting more words could move the
    // strings and leave earlier pointers dangling.
    for (std::string &word : storage)
        pointers.push_back(word.data());
    FlashOperation op;
    StubOptions stub;
    SessionOptions session;
    Gdb_remote remote;
    int message_port = 0;
    const char *server = nullptr;
    auto regions = std::make_unique<RegionList>();
    // The operation holds a plain pointer to the list; regions keeps ownership and has to live
    // until the echo has been made.
    op.regions = regions.get();
    int count = static_cast<int>(pointers.size());
    char **rest = pointers.data();
    Parsed parsed;
    testing::internal::CaptureStderr();
    // Count and rest are passed by address: on success they describe the words left over after the
    // options, not the words passed in.
    parsed.ok = parse_options(op, stub, session, remote, &message_port, &server, &count, &rest);
    parsed.err = testing::internal::GetCapturedStderr();
    if (parsed.ok) {
        char echo[kEchoTextSize];
        echo_options(echo, sizeof echo, op, stub, session, remote, message_port, count, rest);
        parsed.echo = echo;
        for (int i = 0; i < count; ++i)
            parsed.rest.emplace_back(rest[i]);
    }
    // The directory lists are freed here, after the echo and also when parsing failed; deleting a
    // null pointer does nothing.
    delete remote.flash_directories;
    delete remote.part_directories;
    return parsed;
}

// Words to parse, text the echo must contain and text it must not contain. An empty string
// switches that check off.
struct EchoCase {
    Words words;
    std::string contains;
    std::string absent;
};

// The echo is a normal form, so differing spellings can be compared with one text: "-FLASH-LOAD"
// shows as "--flash-load", "-3" as "--debug 3" and "HARDWARE" as "hard". Acceptance does not mean
// that a value shows: an unknown --cache word and an empty --reset parse without error and leave
// no trace in the echo.
TEST(OptionParser, AcceptedFormsShowInTheEcho)
{
    // Word order matters. --region-clear drops the regions before it and keeps those after it, and
    // --telnet after --stdin replaces the file on descriptor 0. An optional value is not taken
    // from a following option: in "--romstall --vc" the address becomes the default 0x40000040 and
    // --vc is still parsed. Lists are padded, so "1,2,0x3" for --flash-protect shows as 1,2,3 and
    // seven zeros.
    const EchoCase cases[] = {
        {{"--flash-load=app.axf"}, "--flash-load \"app.axf\" --flash-hashing", ""},
        {{"-FLASH-LOAD", "app.axf"}, "--flash-load \"app.axf\"", ""},
        {{"--flash-load", "f", "--rst"}, "--flash-load \"f\" --rst", ""},
        {{"-3"}, "--debug 3", ""},
        {{"--debug", "0"}, "", "--debug"},
        {{"--no-info-roms"}, "--no-info-romdevs", "--info-roms"},
        {{}, "-v ", "info-rom"},
        {{"--region", "a,0,0x100", "--region-clear"}, "--region-clear", "--region \"a"},
        {{"--region-clear", "--region", "b:0x10 0x20 drv.cfx"}, "--region-clear --region \"b,0x10,0x20,drv.cfx\"", ""},
        {{"--reset", "HARDWARE"}, "--reset hard", ""},
        {{"--reset", "core,soft"}, "--reset core,soft", ""},
        {{"--reset", ",system"}, "--reset ,system", ""},
        {{"--reset", ""}, "", "--reset"},
        {{"--probeserial", "--attach"}, "--attach", "probeserial"},
        {{"--probeserial=-x"}, "", "probeserial"},
        {{"--romstall", "0x1234"}, "--romstall 0x1234 ", "--reset romstall,"},
        {{"--bootromstall", "0x1234"}, "--reset romstall, --connect-reset romstall", ""},
        {{"--romstall"}, "--romstall 0x40000040", ""},
        {{"--romstall", "--vc"}, "--romstall 0x40000040 --vc", ""},
        {{"--flash-protect", "1,2,0x3"}, "--flash-protect 1,2,3,0,0,0,0,0,0,0", ""},
        {{"--stdin", "in.txt", "--telnet", "4444"},
         "--local-io --fd 0:r::telnet:4444 --fd 1:w::telnet:4444 --fd 2:w::telnet:4444",
         ""},
        {{"--stdout", "-"}, "--fd 1:wb:-", ""},
        {{"-PTVK1", "--vendor", "Acme"}, "-p TVK1 --vendor Acme", ""},
        {{"-c", "100,20", "--rh", "10", "--rd", "5"}, "-c 100,20 --rh 10 --rd 5", ""},
        {{"-s3000", "--wire", "JTAG"}, "--wire jtag -s 3000", ""},
        {{"--cache", "enable", "-g", "--mi"}, "--cache ena -g --mi", ""},
        {{"--cache", "nope"}, "", "--cache"},
        {{"--dapstride", "long", "--rtos", "off", "--quiver-port", "7"},
         "--dapstride long --rtos off --quiver-port 7",
         ""},
        {{"--connect"}, "--connect --flash-hashing", ""},
        {{"--rst"}, "--rst --flash-hashing", "--connect"},
        {{"--nopacked"}, "--no-packed", ""},
        {{"--iowait", "halt"}, "--local-io", "--iowait"},
        {{"--iowait", "7"}, "--local-io --iowait 7", ""},
        {{"--", "a", "b"}, "-- a b ", ""},
        {{"--coreindex", ""}, "", "coreindex"},
        // The all-ones size is a size given, however it is written.
        {{"--size", "0xFFFFFFFF"}, "--size 0xFFFFFFFF", ""},
        {{"--size", "-1"}, "--size 0xFFFFFFFF", ""},
        {{"--size", "4294967295"}, "--size 0xFFFFFFFF", ""},
        {{"--base", "0x1000"}, "--base 0x1000", "--size"},
    };
    for (const EchoCase &c : cases) {
        // Each case gets fresh option structures, so settings from one row cannot show up in the
        // echo of the next.
        const Parsed parsed = parse(c.words);
        EXPECT_TRUE(parsed.ok) << parsed.err;
        const std::string &echo = parsed.echo;
        if (!c.contains.empty()) {
            EXPECT_NE(echo.find(c.contains), std::string::npos) << echo;
        }
        // This guard is needed: find returns 0 for an empty string, so the check below would fail
        // for a row that names no absent text.
        if (!c.absent.empty()) {
            EXPECT_EQ(echo.find(c.absent), std::string::npos) << echo;
        }
    }
}

// Compares whole echoes, so a side effect of one spelling that the other lacks would show too. The
// pairs also mix one and two leading dashes, and the long and short names of the package option.
TEST(OptionParser, KeyedValueInTheSameWordOrTheNext)
{
    EXPECT_EQ(parse({"--flash-load=app.axf"}).echo, parse({"--flash-load", "app.axf"}).echo);
    EXPECT_EQ(parse({"--size=0x100"}).echo, parse({"-size", "0x100"}).echo);
    EXPECT_EQ(parse({"-package=TVK1"}).echo, parse({"-p", "TVK1"}).echo);
}

// Words that must be refused, and the message expected somewhere in the stderr output.
struct ErrorCase {
    Words words;
    std::string message;
};

// Messages end with the option word as it was typed in many cases: a value joined by '=' is quoted
// with it, as in "--base=0xZZ", while a separate value is left out, as in "--size 12k", which
// reports just "--size".
TEST(OptionParser, ErrorsStopParsingWithTheirMessage)
{
    // Conflicts are found when the second option is reached, so the message names the later one:
    // --probehandle and --probeserial fail in either order, with different texts. Range limits
    // appear as the first value beyond them: descriptor 16, debug level 5 and an eleventh
    // --flash-protect number, the echo having room for ten.
    const ErrorCase cases[] = {
        {{"--flash-loadx", "app.axf"}, "Ea: invalid --flash-<command> option: --flash-loadx\n"},
        {{"--rst", "--flash-load", "f"}, "Ea: incompatible -flash-x operation specified: --flash-load\n"},
        {{"--flash-erase", "--connect"}, "Ea: incompatible operation already specified: --connect\n"},
        {{"--flash-load="}, "Ea: invalid argument in command: --flash-load=\n"},
        // A word with two dashes is a long option: no letter catch-all.
        {{"--cxyz"}, "Ea: Unrecognized option: --cxyz\n"},
        {{"--lfoo"}, "Ea: Unrecognized option: --lfoo\n"},
        {{"-cxyz"}, "Ea: Invalid Clock freq (in KHz): -cxyz\n"},
        {{"-c", "5,x"}, "Ea: Invalid Clock freq (in KHz): -c\n"},
        {{"--debug=5"}, "Ea: Missing or invalid debug level in '--debug=5'\n"},
        {{"-7"}, "Ea: Missing or invalid debug level in '-7'\n"},
        {{"--info-flash"}, "Ea: Unrecognized option: --info-flash\n"},
        {{"--reserve", "1"}, "Ea: Unrecognized option: --reserve\n"},
        {{"--reserve-wp", "1"}, "Ea: Unrecognized option: --reserve-wp\n"},
        {{"--rtck"}, "Ea: Unrecognized option: --rtck\n"},
        {{"plain"}, "Ea: Unrecognized option: plain\n"},
        {{"-"}, "Ea: Unrecognized option: -\n"},
        {{"--size"}, "Ea: No arguments left for key: --size\n"},
        {{"-p"}, "Ea: No arguments left for keyvalue: -p\n"},
        {{"-p", ""}, "Ea: Missing chip/board name for -p: -p\n"},
        {{"--size", "12k"}, "Ea: invalid size - --size\n"},
        {{"--base=0xZZ"}, "Ea: invalid load-base address/offset: --base=0xZZ\n"},
        {{"--coreindex", "3x"}, "Ea: invalid coreindex value: --coreindex\n"},
        {{"--probehandle", ""}, "Ea: invalid probehandle: --probehandle\n"},
        {{"--probehandle", "2", "--probeserial", "X"}, "Ea: option '--probeserial override': --probeserial\n"},
        {{"--probeserial", "X", "--probehandle", "2"}, "Ea: option '--probehandle override': --probehandle\n"},
        {{"--dapstride", "wide"}, "Ea: invalid DAP stride: --dapstride\n"},
        {{"--rtos", "maybe"}, "Ea: expected 'on' or 'off': --rtos\n"},
        {{"--wire", "spi"}, "Ea: invalid wire type: --wire\n"},
        {{"--reset", "bogus"}, "Ea: unknown --reset type (see --help)\n"},
        {{"--connect-reset", "soft2"}, "Ea: unknown --connect-reset type (see --help)\n"},
        {{"--flash-driver-reset", "x"}, "Ea: unknown --flash-driver-reset type (see --help)\n"},
        {{"--romstalldelay", "x"}, "Ea: invalid romstalldelay - --romstalldelay\n"},
        {{"--rd", ""}, "Ea: Missing/invalid reset delay (ms) in rd=: --rd\n"},
        {{"--rh=0x10"}, "Ea: Missing/invalid reset hold time (ms) in rh=: --rh=0x10\n"},
        {{"--msg-port", "p"}, "Ea: Missing/invalid Message port in msg-port=: --msg-port\n"},
        {{"-s", "0"}, "Ea: Missing/invalid probe/emulator speed (-s) in -s\n"},
        {{"--iowait", "abc"}, "Ea: invalid --iowait value - expected no. of seconds or 'halt'"},
        {{"--fd", "16:w:x"}, "Ea: file descriptor number too large\n"},
        {{"--fd", "1:+:x"}, "Ea: invalid file access designation\n"},
        {{"--region", "onlyname"}, "Ea: invalid flash region specification: --region\n"},
        {{"--flash-protect", "1,2,3,4,5,6,7,8,9,10,11"}, "Ea: invalid -flash-protect command: --flash-protect\n"},
        {{"--flash-protect", "1,x"}, "Ea: invalid -flash-protect command: --flash-protect\n"},
    };
    for (const ErrorCase &c : cases) {
        const Parsed parsed = parse(c.words);
        EXPECT_FALSE(parsed.ok) << c.message;
        // A substring search lets other stderr output surround the expected message.
        EXPECT_NE(parsed.err.find(c.message), std::string::npos) << "expected: " << c.message << "got: " << parsed.err;
    }
}

// The double dash ends option parsing and is itself dropped, so "--not-an-option" after it arrives
// in rest instead of being reported as unrecognized.
TEST(OptionParser, WordsAfterTheDoubleDashArePassedOn)
{
    const Parsed parsed = parse({"--vc", "--", "--not-an-option", "x"});
    ASSERT_TRUE(parsed.ok) << parsed.err;
    EXPECT_EQ(parsed.rest, (std::vector<std::string>{"--not-an-option", "x"}));
    // Without a double dash nothing is left over: the program name and the consumed options are
    // not part of rest.
    EXPECT_TRUE(parse({"--vc"}).rest.empty());
}

} // namespace
} // namespace gdbstub
