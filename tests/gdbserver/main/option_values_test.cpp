/*
 * Tests the parsers for single option values: reset methods, stall addresses, descriptor mappings,
 * flash regions and debug levels. Most fill a structure supplied by the caller and report failure
 * through their result, so the tests check both the result and what was left in the structure. The
 * reset methods are followed one step further, into apply_run_methods, which combines them with
 * defaults for the remote settings. The debug level is different, as its flags are shared by the
 * whole process.
 */
#include "gdbserver/session/main/option_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gdbserver/session/main/run_methods.h"

namespace gdbstub {
namespace {

std::string method_of(const char *text)
{
    const char *method = parse_reset_method(text, std::strlen(text));
    return method ? method : "<none>";
}

// Names match as whole words, ignoring case, and aliases give the canonical name. A prefix is not
// enough: "vectresetcatch" gives corevc and not the core of "vectreset", while "cor" and "softer"
// are refused. "hard" is no method here; a separate reset_hard flag carries it.
TEST(ResetMethod, NamesAndAbbreviations)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"core", "core"},
        {"CORE", "core"},
        {"corevc", "corevc"},
        {"vectresetcatch", "corevc"},
        {"vectreset", "core"},
        {"system", "system"},
        {"sysresetreq", "system"},
        {"soft", "soft"},
        {"romstall", "romstall"},
        {"bootromstall", "romstall"},
        {"sysromstall", "romstall"},
        {"cor", "<none>"},
        {"softer", "<none>"},
        {"sys", "<none>"},
        {"", "<none>"},
        {"romstallx", "<none>"},
        {"hard", "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(method_of(c.text), c.expected) << c.text;
}

// The part before the comma sets the flash method and the part after it the RAM method. One name
// without a comma sets both, and an empty first part leaves the flash method null.
TEST(ResetPair, FlashAndRamMethods)
{
    RunMethods methods;
    ASSERT_TRUE(parse_reset_pair(methods, "core,soft"));
    EXPECT_STREQ(methods.flash_run, "core");
    EXPECT_STREQ(methods.ram_run, "soft");

    methods = {};
    ASSERT_TRUE(parse_reset_pair(methods, ",system"));
    EXPECT_EQ(methods.flash_run, nullptr);
    EXPECT_STREQ(methods.ram_run, "system");

    methods = {};
    ASSERT_TRUE(parse_reset_pair(methods, "sysresetreq"));
    EXPECT_STREQ(methods.flash_run, "system");
    EXPECT_STREQ(methods.ram_run, "system");

    // The first half is valid by itself, but nothing is stored when the second half fails.
    methods = {};
    EXPECT_FALSE(parse_reset_pair(methods, "core,bogus"));
    EXPECT_EQ(methods.flash_run, nullptr);
}

TEST(RunMethods, DefaultsDependOnWhatWasGiven)
{
    Gdb_remote remote;
    StubOptions stub;
    // With nothing given the flash method stays null, while the other three methods receive
    // defaults.
    apply_run_methods(remote, stub);
    EXPECT_EQ(remote.flash_run_method, nullptr);
    EXPECT_STREQ(remote.ram_run_method, "soft");
    EXPECT_STREQ(remote.connect_reset_method, "system");
    EXPECT_STREQ(remote.flash_driver_run_method, "core");

    remote = {};
    remote.package = "TVK4410";
    // A given flash method is carried over to the connect reset, replacing its "system" default,
    // and to the flash driver. It outranks the package, which by itself selects "system" for the
    // driver in the next block.
    stub.methods.flash_run = "core";
    stub.connect_script = "c.scp";
    apply_run_methods(remote, stub);
    EXPECT_STREQ(remote.connect_reset_method, "core");
    EXPECT_STREQ(remote.flash_driver_run_method, "core");
    EXPECT_STREQ(remote.connect_script, "c.scp");

    remote = {};
    stub = {};
    remote.package = "TVK4410";
    apply_run_methods(remote, stub);
    EXPECT_STREQ(remote.flash_driver_run_method, "system");

    remote = {};
    // A hard reset sets both run methods to "hard". The connect script and connect reset method
    // end up null, although a script was given.
    stub.reset_hard = true;
    stub.connect_script = "c.scp";
    apply_run_methods(remote, stub);
    EXPECT_STREQ(remote.flash_run_method, "hard");
    EXPECT_STREQ(remote.ram_run_method, "hard");
    EXPECT_EQ(remote.connect_script, nullptr);
    EXPECT_EQ(remote.connect_reset_method, nullptr);
}

// Null, "default", 0 and the all-ones value all select the default address. Malformed text does
// too but also sets invalid, so a caller must test that flag to tell a bad value from a default;
// the leading 0x12 of "0x12zz" is not used.
TEST(RomStall, ValueForms)
{
    EXPECT_EQ(parse_romstall_value(nullptr).address, kDefaultRomStallAddress);
    EXPECT_EQ(parse_romstall_value("default").address, kDefaultRomStallAddress);
    EXPECT_EQ(parse_romstall_value("0x20000010").address, 0x20000010u);
    EXPECT_EQ(parse_romstall_value("0").address, kDefaultRomStallAddress);
    EXPECT_EQ(parse_romstall_value("0xFFFFFFFF").address, kDefaultRomStallAddress);
    const RomStallValue bad = parse_romstall_value("0x12zz");
    EXPECT_TRUE(bad.invalid);
    EXPECT_EQ(bad.address, kDefaultRomStallAddress);
}

// A spec reads number, colon, access letters, colon, target. The target is a file unless it begins
// with ":telnet:", in which case the stored text is just the port. A null result means success,
// otherwise it is the message.
TEST(FdSpec, MappingsAndErrors)
{
    FdMapping table[kFdMappingCount];
    bool local_io = false;
    EXPECT_EQ(parse_fd_spec("3:rb:log.txt", &local_io, table), nullptr);
    EXPECT_TRUE(local_io);
    EXPECT_EQ(table[3].kind, kFdFile);
    EXPECT_STREQ(table[3].text, "log.txt");
    char mode[8];
    fd_mode_text(table[3].access, mode);
    EXPECT_STREQ(mode, "rb");

    EXPECT_EQ(parse_fd_spec("4:W:::telnet:4444", &local_io, table), nullptr);
    EXPECT_EQ(table[4].kind, kFdFile); // target "::telnet:4444" does not start with ":telnet:"
    // Writes the same slot again, so a later spec for a descriptor replaces the earlier one.
    EXPECT_EQ(parse_fd_spec("4:w::telnet:4444", &local_io, table), nullptr);
    EXPECT_EQ(table[4].kind, kFdTelnet);
    EXPECT_STREQ(table[4].text, "4444");

    fd_mode_text(kAccessRead | kAccessWrite | kAccessBinary, mode);
    EXPECT_STREQ(mode, "rwb");
    fd_mode_text(kAccessPlus | kAccessAppend, mode);
    EXPECT_STREQ(mode, "a+");

    struct Case {
        const char *text;
        const char *error;
    };
    const Case errors[] = {
        {"16:w:x", "Ea: file descriptor number too large\n"},        {"1:+:x", "Ea: invalid file access designation\n"},
        {"x:w:f", "Ea: invalid file descriptor syntax\n"},           {"1-w:f", "Ea: ':' expected after FD number\n"},
        {"1:w", "Ea: expected ':' after file access designation\n"},
    };
    for (const Case &c : errors) {
        // A fresh table for each row shows that these errors leave descriptor 1 without a target.
        FdMapping fresh[kFdMappingCount];
        bool io = false;
        EXPECT_STREQ(parse_fd_spec(c.text, &io, fresh), c.error) << c.text;
        EXPECT_EQ(fresh[1].text, nullptr);
    }
    // A stray letter is reported after the mapping is stored.
    FdMapping stored[kFdMappingCount];
    // An error result therefore does not prove that the table is unchanged.
    EXPECT_STREQ(parse_fd_spec("5:wz:out", &local_io, stored),
                 "Ea: expected only r,w,a,b or + in file access designation\n");
    EXPECT_STREQ(stored[5].text, "out");
}

// Colon, comma, equals sign and space all separate the fields, and may be mixed in one spec. The
// driver is optional and stays null when left out.
TEST(RegionSpec, AcceptsSeparatorsAndDriver)
{
    RegionList list;
    ASSERT_TRUE(parse_region_spec(list, "ext_flash:0x90000000,0x100000,ext.cfx"));
    ASSERT_TRUE(parse_region_spec(list, "int=0x0 0x800"));
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.regions[0].name, "ext_flash");
    EXPECT_EQ(list.regions[0].start, 0x90000000u);
    EXPECT_EQ(list.regions[0].length, 0x100000u);
    EXPECT_STREQ(list.regions[0].driver, "ext.cfx");
    EXPECT_STREQ(list.regions[1].name, "int");
    EXPECT_EQ(list.regions[1].driver, nullptr);
}

// Fields are read from left to right, so the warning tells how far parsing got: in "a,0x100" the
// number is taken as the start and the length is missing. A refused spec adds no region.
TEST(RegionSpec, RefusesMalformedTextWithItsWarning)
{
    struct Case {
        const char *text;
        const char *warning;
    };
    const Case cases[] = {
        {",0,0x100", "must start with an alphanumeric name"},   {"onlyname", "must include a numeric start address"},
        {"a,zz,0x100", "must include a numeric start address"}, {"a,0x100", "must include a numeric length"},
        {"a,0x100,qq", "must include a numeric length"},        {"a,0x100,0x200x", "has unparseable end 'x'"},
    };
    for (const Case &c : cases) {
        RegionList list;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(parse_region_spec(list, c.text)) << c.text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        EXPECT_NE(err.find("not formatted <name>,<addr>,<length>[,<cfx_file>]"), std::string::npos);
        EXPECT_EQ(list.count, 0);
    }
}

TEST(RegionSpec, LimitsOnCountAndNameLength)
{
    RegionList list;
    testing::internal::CaptureStderr();
    // The same name is added repeatedly, so duplicates are accepted and only the count ends the
    // filling.
    for (int i = 0; i < kMaxRegions; ++i)
        ASSERT_TRUE(add_region(list, "r", 1, nullptr, 0, 1));
    EXPECT_FALSE(add_region(list, "r33", 3, nullptr, 0, 1));
    RegionList other;
    const std::string long_name(32, 'n');
    EXPECT_FALSE(add_region(other, long_name.c_str(), long_name.size(), nullptr, 0, 1));
    // The same string passes with length 31: the length argument sets the limit, not the
    // terminator.
    EXPECT_TRUE(add_region(other, long_name.c_str(), 31, nullptr, 0, 1));
    EXPECT_FALSE(add_region(other, "", 0, nullptr, 0, 1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.count, kMaxRegions);
    EXPECT_EQ(other.count, 1);
    EXPECT_NE(err.find("Wc: sorry, a maximum of 32 new flash regions can be defined (r33)\n"), std::string::npos);
    EXPECT_NE(err.find("Wc: sorry, new flash regions names must have fewer than 32 characters"), std::string::npos);
    EXPECT_NE(err.find("Wc: new flash regions must be named\n"), std::string::npos);
}

// Setting a level replaces the previous state, so 0 clears the flags that 3 switched on. Level 5
// is out of range and returns false.
TEST(DebugLevel, LevelsSwitchFlagsOnInOrder)
{
    ASSERT_TRUE(apply_debug_level(3));
    DebugLevelFlags flags = debug_level_flags();
    EXPECT_TRUE(flags.comms && flags.target && flags.parse_errors);
    EXPECT_FALSE(flags.commands);
    ASSERT_TRUE(apply_debug_level(0));
    flags = debug_level_flags();
    EXPECT_FALSE(flags.comms || flags.target || flags.parse_errors || flags.commands);
    EXPECT_FALSE(apply_debug_level(5));
    // The flags outlive this test, so it leaves level 1 set for whatever runs next in the process.
    apply_debug_level(1);
}

} // namespace
} // namespace gdbstub
