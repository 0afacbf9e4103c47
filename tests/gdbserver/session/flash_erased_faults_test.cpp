// Flash whose erased pages fault when read, with a driver that says so and
// the real program on the simulated target: erase, blank checks and loads
// work on it, reading such pages as erased. The flash is read back past the
// probe, with the faults off for the read.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string pattern(std::size_t length, int seed)
{
    std::string data;
    for (std::size_t i = 0; i < length; ++i)
        data.push_back(static_cast<char>((i * 13 + i / 241 + static_cast<std::size_t>(seed) * 37) & 0xFF));
    return data;
}

class FlashErasedFaultsTest : public StubChainTest
{
protected:
    // The target's erased pages (256 bytes) fault when read.
    void faults(bool on)
    {
        ASSERT_EQ(control(std::string("flash-erased-faults ") + kSerial + (on ? " 1" : " 0")), "ok");
    }

    std::string read_back(std::uint32_t address, std::uint32_t length)
    {
        faults(false);
        std::string bytes = flash(address, length);
        faults(true);
        return bytes;
    }

    stubtest::RunResult run(const std::vector<std::string> &operation)
    {
        std::vector<std::string> args = {"--region-clear", "--region",
                                         "MFlash256,0x0,0x40000,sim_flash_v2_erasedwo.elf"};
        args.insert(args.end(), operation.begin(), operation.end());
        return stub(args);
    }
};

TEST_F(FlashErasedFaultsTest, EraseBlankCheckAndLoadAPage)
{
    const std::string page1 = pattern(0x100, 4), page2 = pattern(0x100, 5);
    const std::string sector_file = path("sector.bin"), file1 = path("page1.bin"), file2 = path("page2.bin");
    elftest::write_file(sector_file, std::string(0x1000, '\x5A'));
    elftest::write_file(file1, page1);
    elftest::write_file(file2, page2);
    faults(true);

    auto result = run({"--flash-erase", "--base", "0x20000", "--size", "0x1000"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(read_back(0x20000, 0x1000) == std::string(0x1000, '\xFF'));

    result = run({"--flash-check-file", sector_file, "--load-base", "0x20000"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Checked 0x1000 bytes in "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" - all blank\n"), std::string::npos) << result.err;

    // One page programmed: the compare before the write faults, which counts
    // as different.
    result = run({"--flash-load", file1, "--load-base", "0x20400"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Em(12)"), std::string::npos) << result.err;
    std::string expected(0x1000, '\xFF');
    expected.replace(0x400, 0x100, page1);
    EXPECT_TRUE(read_back(0x20000, 0x1000) == expected);

    // The blank check fails and names the programmed page only.
    result = run({"--flash-check", "--base", "0x20000", "--size", "0x1000"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check failed - "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nt: @00020400 - blank FFFFFFFF '....' != flash "), std::string::npos) << result.err;
    EXPECT_EQ(count_of(result.err, " - blank FFFFFFFF '....' != flash "), 20u) << result.err;
    EXPECT_EQ(result.err.find("@0002050"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Em(12)"), std::string::npos) << result.err;

    // A second page in that sector: the sector's other pages are read (the
    // erased ones as erased) and written back with it.
    result = run({"--flash-load", file2, "--load-base", "0x20800"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    expected.replace(0x800, 0x100, page2);
    EXPECT_TRUE(read_back(0x20000, 0x1000) == expected);
}

} // namespace
