// Command-line loads and verifies of ELF and binary files with the real
// program on the simulated target.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using FlashLoadVerifyTest = StubChainTest;

// Loads files into simulated flash and verifies them in separate program runs, so a verify reads
// what an earlier run left there. Images come from the elftest helpers, and results are judged by
// exit code and by messages in the error stream. The tests cover how ELF segments are ordered and
// joined, how mismatches are reported, and which files are refused before loading starts.
TEST_F(FlashLoadVerifyTest, SegmentsLoadInAddressOrderJoinedWhenAdjacentAndVerify)
{
    const std::string file = path("parts.elf");
    // Listed from the highest address down, so a load in file order would fail the checks below.
    // The blocks at 0x1000 and 0x1010 touch, giving one load of 0x20 bytes, while 0x3000 stays
    // apart.
    elftest::write_file(
        file, elftest::elf_image(
                  {{0x3000, std::string(16, 'C')}, {0x1010, std::string(16, 'B')}, {0x1000, std::string(16, 'A')}}));
    auto result = stub({"--flash-load", file});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::size_t first = result.err.find("Nt: Loading 'parts.elf' ELF 0x00001000 len 0x20\n");
    const std::size_t second = result.err.find("Nt: Loading 'parts.elf' ELF 0x00003000 len 0x10\n");
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_NE(second, std::string::npos) << result.err;
    EXPECT_LT(first, second);
    EXPECT_EQ(count_of(result.err, "Nt: Loaded 0x"), 2u) << result.err;

    // The listing of the simulator's ROM table, written at every connect.
    const std::size_t rom = result.err.find("Ns: Content of CoreSight Debug ROM(s):\n");
    ASSERT_NE(rom, std::string::npos) << result.err;
    std::string listing;
    // Collects the lines from "Nc: R" through their newline, starting at the heading so that
    // earlier output is left out. Setting at to the newline moves the search past the line just
    // taken.
    for (std::size_t at = rom; (at = result.err.find("Nc: R", at)) != std::string::npos;) {
        const std::size_t end = result.err.find('\n', at);
        listing += result.err.substr(at, end + 1 - at);
        at = end;
    }
    std::ifstream golden(ROM_LISTING_FILE);
    const std::string expected((std::istreambuf_iterator<char>(golden)), {});
    EXPECT_EQ(listing, expected) << result.err;

    result = stub({"--flash-verify", file});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(count_of(result.err, "- verify succeeded\n"), 3u) << result.err; // in file order, not joined
}

TEST_F(FlashLoadVerifyTest, VerifyListsTheFirstTwentyOfTwentyFiveMismatches)
{
    std::string data;
    // Makes 100 distinct four-byte words, "w000" to "w099", 400 bytes in all, which is the 0x190
    // in the load message. Taking substr(1) of 1000 + i keeps the leading zeros.
    for (int i = 0; i < 100; ++i)
        data += "w" + std::to_string(1000 + i).substr(1);
    const std::string good = path("data.bin");
    elftest::write_file(good, data);
    auto result = stub({"--flash-load", good, "--load-base", "0x8000"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Loading 'data.bin' Binary 0x00008000 len 0x190\n"), std::string::npos) << result.err;

    std::string bad = data;
    // Changes the first byte of every third word: offsets 0, 12, 24 up to 288. That is 25 separate
    // mismatching words, more than the 20 the report lists.
    for (int i = 0; i < 25; ++i)
        bad[static_cast<std::size_t>(i) * 4 * 3] = 'X';
    const std::string changed = path("changed.bin");
    elftest::write_file(changed, bad);
    result = stub({"--flash-verify", changed, "--load-base", "0x8000", "-g"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // A mismatch line can take either of two forms, so the limit applies to their sum.
    EXPECT_EQ(count_of(result.err, " - verify failed here") + count_of(result.err, "' != flash "), 20u) << result.err;
    EXPECT_NE(result.err.find("Nt: Flash file verification failed at (at least) these memory addresses\n"),
              std::string::npos);
    // Words are shown as little-endian values with the highest byte first: the file bytes "X000"
    // are 58 30 30 30, printed as 30303058 and '000X'.
    EXPECT_NE(result.err.find("Nt: @00008000 - file 30303058 '000X' != flash 30303077 '000w'\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("- verify FAILED\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Pf: (100) File does not match flash\n"), std::string::npos) << result.err;

    // Ten bytes are compared as twelve, the last two taken as the erased value.
    const std::string ten = path("ten.bin");
    elftest::write_file(ten, "0123456789");
    // 0xA000 lies well beyond the first file, which ends at 0x8190, so the two loads do not
    // overlap.
    result = stub({"--flash-load", ten, "--load-base", "0xA000"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    result = stub({"--flash-verify", ten, "--load-base", "0xA000"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Read 0xC bytes in "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("- verify succeeded\n"), std::string::npos) << result.err;
}

TEST_F(FlashLoadVerifyTest, BadFilesAreRefusedBeforeFlashIsTouched)
{
    const std::string overlap = path("overlap.elf");
    // The first block covers 0x1000 to 0x1007, so the second, starting at 0x1004, lies inside it.
    elftest::write_file(overlap, elftest::elf_image({{0x1000, std::string(8, 'A')}, {0x1004, std::string(4, 'B')}}));
    auto result = stub({"--flash-load", overlap});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Et:55: Invalid ELF file 'overlap.elf': blocks at 0x00001000 and 0x00001004 overlap\n"),
              std::string::npos)
        << result.err;
    // The loading message comes with each block written, so its absence shows the file was refused
    // as a whole, without loading the first block.
    EXPECT_EQ(result.err.find("Nt: Loading"), std::string::npos) << result.err;

    const std::string empty = path("empty.elf");
    // The segment claims 0x100 bytes of memory but has no file bytes. The header is well formed,
    // yet there is nothing to program, and that is reported as an error rather than an empty
    // success.
    elftest::write_file(empty, elftest::elf_image({{0x1000, "", 0, 0, 0x100}}));
    result = stub({"--flash-load", empty});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Et:57: ELF file has no initialized code/data: 'empty.elf'\n"), std::string::npos)
        << result.err;
}

} // namespace
