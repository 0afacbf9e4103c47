// chiprun through the real chain: libquiverclient, quiverserv, the targetsim
// daemon's CMSIS-DAP probe and its simulated target.
#include "tests/gdbserver/chip/chiprun_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST_F(ChiprunTest, LookupResolvesTheDefaultChip)
{
    const auto result = chiprun({"lookup"}, "cm3");
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("chip SIMM7\npart file torvane_simm7.xml\n"), std::string::npos) << result.out;
}

TEST_F(ChiprunTest, SetupListsRegionsAndWalksTheRomTable)
{
    const auto result = chiprun({"setup"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Torvane: SIMM7\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("flash region MFlash256 0x00000000[0x40000] driver 'sim_flash_v2.elf'\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("region MFlash256 kind 2 0x00000000[0x40000]\nregion RamLoc128 kind 8 "
                              "0x20000000[0x20000]\n"),
              std::string::npos)
        << result.out;
    // The simulator's ROM table: SCS, DWT, FPB, ITM (absent), TPIU, in order.
    std::string bases;
    std::size_t at = 0;
    while ((at = result.out.find("ROM ", at)) != std::string::npos) {
        const std::size_t end = result.out.find('\n', at);
        bases += result.out.substr(at, 15) + "\n";
        at = end;
    }
    EXPECT_EQ(bases, "ROM 0 E00FF000:\nROM 1 E000E000:\nROM 1 E0001000:\nROM 1 E0002000:\nROM 1 E0000000:\n"
                     "ROM 1 E0040000:\n")
        << result.out;
}

TEST_F(ChiprunTest, RegionsListTheFlashAreaWithItsDriver)
{
    const auto result = chiprun({"regions"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Inspected v.2 On-chip Flash Memory MFlash256\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("area MFlash256 0x00000000[0x40000] driver 'sim_flash_v2.elf' default (256KB = 64*4K "
                              "at 0x0)\n"),
              std::string::npos)
        << result.out;
}

TEST_F(ChiprunTest, UnknownChipFailsWithTheLookupLines)
{
    const auto result = chiprun({"lookup"}, "NOPE");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Nc: chip initialization failed - Ec(04). Chip name unknown in library.\n"),
              std::string::npos)
        << result.err;
}

TEST_F(ChiprunTest, FlashDriverErasesChecksAndReads)
{
    const std::string file = folder.path() / "read.bin";
    auto result = chiprun({"blank-check", "0x0", "0x1000"});
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err; // the counter program is there
    result = chiprun({"erase", "0x0", "0x1000"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Nc: Flash device supported (256KB = 64*4K at 0x0)\n"), std::string::npos) << result.out;
    result = chiprun({"blank-check", "0x0", "0x1000"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    result = chiprun({"read", "0x0", "0x20", file});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::FILE *in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    unsigned char bytes[0x20] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, in), sizeof bytes);
    std::fclose(in);
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0xFF);
}

TEST_F(ChiprunTest, SoftStartRunsTheImageFromItsVectors)
{
    auto result = chiprun({"start", "0"}, "SIMM7", {"--reset", "soft"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Starting execution using soft reset with PC 0x"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" SP 0x20020000 from load at 0x0\n"), std::string::npos) << result.out;
    result = chiprun({"start", "0xFFFFFFFF"}, "SIMM7", {"--reset", "soft"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Ec(06). No image address available for soft reset.\n"), std::string::npos) << result.out;
}

TEST_F(ChiprunTest, ErasedPagesThatFaultReadAsErasedWhenTheDriverSaysSo)
{
    // Sector 0: the counter program at 0, a programmed page at 0x900, the
    // rest erased.
    std::vector<unsigned char> image = read_bytes(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin");
    ASSERT_FALSE(image.empty());
    const std::vector<unsigned char> page = pattern(0x100, 5);
    const std::string page_file = path("page.bin");
    ASSERT_TRUE(write_bytes(page_file, page));
    ASSERT_EQ(chiprun({"program", page_file, "0x900"}).exit_code, 0);
    std::vector<unsigned char> expected(0x1000, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    std::copy(page.begin(), page.end(), expected.begin() + 0x900);

    ASSERT_EQ(control(std::string("flash-erased-faults ") + kSerial + " 1"), "ok");
    // A driver that calls erased flash readable gets the fault.
    const std::string back_file = path("back.bin");
    auto result = chiprun({"read", "0x0", "0x1000", back_file});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Em(12)"), std::string::npos) << result.out;

    const std::vector<std::string> erased_unreadable = with_driver("sim_flash_v2_erasedwo.elf");
    result = chiprun({"read", "0x0", "0x1000", back_file}, "SIMM7", erased_unreadable);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_bytes(back_file), expected);
    // An unaligned range that starts and ends in erased pages.
    result = chiprun({"read", "0x8FE", "0x106", back_file}, "SIMM7", erased_unreadable);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_bytes(back_file), std::vector<unsigned char>(expected.begin() + 0x8FE, expected.begin() + 0xA04));
}

// An ARMv8-M core (CPUID part 0xD21): no vector catch for a core reset.
class ChiprunArmV8Test : public ChiprunTest
{
protected:
    void SetUp() override
    {
        start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin", {"--cpuid", "410FD210"});
    }
};

TEST_F(ChiprunArmV8Test, CoreVcStartsSoft)
{
    const auto result = chiprun({"start", "0"}, "SIMM7", {"--reset", "corevc"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("VECTRESET requested but ARMv8 CPUs lack VCATCH. Using SOFTRESET instead\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Starting execution using soft reset with PC 0x"), std::string::npos) << result.out;
}

} // namespace
