// chiprun through the real chain: libquiverclient, quiverserv, the targetsim
// daemon's CMSIS-DAP probe and its simulated target.
#include "tests/gdbserver/main/run_stub.h"
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

namespace {

class ChiprunTest : public quiver::test::ChainTest
{
protected:
    void SetUp() override { start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin"); }

    stubtest::RunResult chiprun(const std::vector<std::string> &command, const char *chip = "SIMM7",
                                const std::vector<std::string> &leading = {})
    {
        std::vector<std::string> args = leading;
        const std::vector<std::string> common = {"--vendor",      "Torvane",           "-x",
                                                 CHIPDATA_DIR,    "--flash-dir",       FLASH_DRIVER_DIR,
                                                 "--quiver-port", std::to_string(port)};
        args.insert(args.end(), common.begin(), common.end());
        if (chip != nullptr) {
            args.push_back("-p");
            args.push_back(chip);
        }
        args.push_back("--");
        args.insert(args.end(), command.begin(), command.end());
        stubtest::RunOptions options;
        options.environment = environment;
        // Short polls keep the driver runs of these tests quick.
        options.environment.emplace_back("VYR_DEBUG_FLASHPOLL_MS", "1");
        return stubtest::run_stub(args, options);
    }
};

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

// The counter program followed by pseudo-random data: 20,000 bytes, five
// sectors (a larger image only makes the run slower over the chain).
std::vector<unsigned char> test_image(const std::string &counter_bin)
{
    std::vector<unsigned char> image;
    if (std::FILE *in = std::fopen(counter_bin.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(in)) != EOF)
            image.push_back(static_cast<unsigned char>(c));
        std::fclose(in);
    }
    std::uint32_t x = 0x12345678;
    while (image.size() < 20000) {
        x = x * 1103515245u + 12345u;
        image.push_back(static_cast<unsigned char>(x >> 16));
    }
    return image;
}

bool write_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

TEST_F(ChiprunTest, ProgramSkipsUnchangedSectorsAndKeepsNeighbours)
{
    const std::string image_file = folder.path() / "image.bin";
    const std::string back_file = folder.path() / "back.bin";
    std::vector<unsigned char> image = test_image(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin");
    ASSERT_TRUE(write_bytes(image_file, image));
    auto result = chiprun({"program", image_file, "0x0"}, "SIMM7", {"-g"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 5, unchanged: 0, total: 5\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Ps: ("), std::string::npos) << result.out;
    result = chiprun({"verify", image_file, "0x0"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    result = chiprun({"read", "0x0", "0x5000", back_file});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::vector<unsigned char> back;
    if (std::FILE *in = std::fopen(back_file.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(in)) != EOF)
            back.push_back(static_cast<unsigned char>(c));
        std::fclose(in);
    }
    ASSERT_EQ(back.size(), 0x5000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    for (std::size_t i = image.size(); i < back.size(); ++i)
        ASSERT_EQ(back[i], 0xFF) << i;

    result = chiprun({"program", image_file, "0x0"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 0, unchanged: 5, total: 5\n"), std::string::npos) << result.out;

    // One changed word rewrites one sector.
    image[0x3004] ^= 0xFF;
    ASSERT_TRUE(write_bytes(image_file, image));
    result = chiprun({"program", image_file, "0x0"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 1, unchanged: 4, total: 5\n"), std::string::npos) << result.out;

    // 16 bytes mid-sector keep both neighbours.
    const std::vector<unsigned char> small(16, 0x5A);
    const std::string small_file = folder.path() / "small.bin";
    ASSERT_TRUE(write_bytes(small_file, small));
    result = chiprun({"program", small_file, "0x2100"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::copy(small.begin(), small.end(), image.begin() + 0x2100);
    ASSERT_TRUE(write_bytes(image_file, image));
    result = chiprun({"verify", image_file, "0x0"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

} // namespace
