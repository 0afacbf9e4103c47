// Flash programming and reading cases on the simulated target, counted where
// the flash is written: the simulated controller's own command counts.
#include "tests/gdbserver/chip/chiprun_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Programs patterns into the simulated flash and checks, by trace lines, controller counts and
// read-back, that only the needed sectors are erased and written. program and read wrap chiprun
// with files in the test's folder, and read keeps its run in last for failure messages. The cases
// prepare flash first, clear the counts, and then make the one run they measure. With 4 KB sectors
// and 256-byte pages, each rewritten sector costs one erase and 16 pages.
class ChiprunFlashTest : public ChiprunTest
{
protected:
    stubtest::RunResult program(const std::vector<unsigned char> &bytes, const char *address,
                                const std::vector<std::pair<std::string, std::string>> &settings = {})
    {
        const std::string file = path("data.bin");
        EXPECT_TRUE(write_bytes(file, bytes));
        return chiprun({"program", file, address}, "SIMM7", {}, settings);
    }
    std::vector<unsigned char> read(const char *address, const char *length,
                                    const std::vector<std::string> &leading = {})
    {
        const std::string file = path("back.bin");
        // Removing the old file keeps an earlier read from being taken for this one. A failed run
        // gives an empty vector, which differs from any expected data.
        std::remove(file.c_str());
        last = chiprun({"read", address, length, file}, "SIMM7", leading);
        return last.exit_code == 0 ? read_bytes(file) : std::vector<unsigned char>{};
    }
    stubtest::RunResult last;
};

// The first half proves that a repeat run writes nothing at all, the second that unchanged sectors
// between changed ones are left alone.
TEST_F(ChiprunFlashTest, ChecksumsSkipUnchangedSectorsAndProgramChangedRunsApart)
{
    // 0x3000 bytes at 0x1000, programmed again unchanged.
    const std::vector<unsigned char> three = pattern(0x3000, 1);
    auto result = program(three, "0x1000");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    clear_flash_commands();
    result = program(three, "0x1000");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("Sectors written: 0, unchanged: 3, total: 3\n"), std::string::npos) << result.out;
    FlashCommands c = flash_commands();
    EXPECT_EQ(c.pages, 0u);
    EXPECT_EQ(c.erases + c.mass, 0u);

    // Four sectors at 0x10000; sectors 1 and 3 change: two runs of one sector.
    std::vector<unsigned char> four = pattern(0x4000, 2);
    ASSERT_EQ(program(four, "0x10000").exit_code, 0);
    // Offset 0x1010 falls in the sector at 0x11000 and 0x3FFC in the one at 0x13000. One flipped
    // bit in each is enough to change the sector's checksum.
    four[0x1010] ^= 0x01;
    four[0x3FFC] ^= 0x80;
    clear_flash_commands();
    result = program(four, "0x10000", {{"VYR_DEBUG_TRACE", "0x80"}});
    ASSERT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("Sectors written: 2, unchanged: 2, total: 4\n"), std::string::npos) << result.out;
    // The changed sectors are not neighbours, so they cannot be joined into one range: sector 2
    // between them is unchanged.
    EXPECT_EQ(count_of(result.out, "Nc: FlashProgramRange at "), 2u) << result.out;
    EXPECT_NE(result.out.find("Nc: FlashProgramRange at 0x11000[0x1000] "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Nc: FlashProgramRange at 0x13000[0x1000] "), std::string::npos) << result.out;
    c = flash_commands();
    EXPECT_EQ(c.erases, 2u);
    // Two sectors of 4096 bytes make 2 * 4096 / 256 = 32 pages.
    EXPECT_EQ(c.pages, 32u);
}

TEST_F(ChiprunFlashTest, DataInsideASectorIsMergedWithTheBytesAroundIt)
{
    const std::vector<unsigned char> sector = pattern(0x1000, 3);
    ASSERT_EQ(program(sector, "0x20000").exit_code, 0);
    // 0x200 bytes at 0x20100 end at 0x20300, so the sector at 0x20000 has old bytes both before
    // and after them that an erase would lose.
    const std::vector<unsigned char> middle(0x200, 0xA5);
    clear_flash_commands();
    // Trace 0x40 shows each block written to the driver's buffer, 0x2 each read.
    const auto result = program(middle, "0x20100", {{"VYR_DEBUG_TRACE", "0x42"}});
    ASSERT_EQ(result.exit_code, 0) << result.out;
    // The first field: the 0x200 new bytes placed in the sector.
    EXPECT_NE(result.out.find("Nc: partial block [0x200] - replace 0x20100[0x200] with sector [0x1000] at "
                              "0x20000[0x300]\n"),
              std::string::npos)
        << result.out;
    // This read fetches the 0x100 old bytes that lie between the sector's start and the new data.
    EXPECT_NE(result.out.find("Nc: 00020000[0x100] read - "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[64 words in "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("] written - "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Sectors written: 1, unchanged: 0, total: 1\n"), std::string::npos) << result.out;
    const FlashCommands c = flash_commands();
    EXPECT_EQ(c.erases, 1u);
    // All 16 pages are written although the data covers only two, because the erase cleared the
    // whole sector.
    EXPECT_EQ(c.pages, 16u);

    std::vector<unsigned char> expected = sector;
    std::copy(middle.begin(), middle.end(), expected.begin() + 0x100);
    EXPECT_EQ(read("0x20000", "0x1000"), expected) << last.out;
}

// The message must name the start of the erased sector, 0x20000, and not the data's address,
// 0x20100. The run goes through chiprun directly because program takes no leading options for
// another driver.
TEST_F(ChiprunFlashTest, AFailedEraseOfAMergedSectorIsNamed)
{
    const std::string file = path("data.bin");
    ASSERT_TRUE(write_bytes(file, std::vector<unsigned char>(0x200, 0x5A)));
    const auto result = chiprun({"program", file, "0x20100"}, "SIMM7", with_driver("sim_flash_v2_error.elf"));
    EXPECT_NE(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("Nc: flash part sector erase at 00020000 failed - rc Ef(49)"), std::string::npos)
        << result.out;
}

TEST_F(ChiprunFlashTest, SixThousandBytesGoOutAsTwoFourKilobytePages)
{
    // 4 KB pages in the 16 KB buffer: four slots. The run is kept to whole
    // sectors, so the second page carries the 1,904 bytes and the erased
    // flash behind them.
    const std::vector<unsigned char> data = pattern(6000, 4);
    clear_flash_commands();
    const auto result = program(data, "0x30000", {{"VYR_DEBUG_PAGESIZE", "0x1000"}, {"VYR_DEBUG_TRACE", "0x200"}});
    // The two pages sit 0x1000 apart in target RAM, at 0x20001000 and 0x20002000. For the second,
    // the check stops before the written count, which is left open.
    ASSERT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("20001000[0x1000] chan sending #0 written #0/2 - rc OK\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("20002000[0x1000] chan sending #1 written #"), std::string::npos) << result.out;
    EXPECT_EQ(count_of(result.out, " chan sending "), 2u) << result.out;
    // Two ProgramPage commands of 4 KB: 32 controller pages.
    const FlashCommands c = flash_commands();
    EXPECT_EQ(c.pages, 32u);
    std::vector<unsigned char> expected = data;
    // 6000 bytes leave 8192 - 6000 = 2192 bytes of the second sector, which must read as erased.
    expected.resize(0x2000, 0xFF);
    EXPECT_EQ(read("0x30000", "0x2000"), expected) << last.out;
}

} // namespace
