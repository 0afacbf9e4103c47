// Session set-up with the real program on the simulated target: which file
// names count as ELF files, and a region whose flash driver is nowhere.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using SessionSetupEdgesTest = StubChainTest;

TEST_F(SessionSetupEdgesTest, NamesEndingInAxfOrElfAreElfFilesAndOthersBinary)
{
    // The flash holds counter.bin: its ELF file verifies, the ELF file's own
    // bytes taken as a binary image do not.
    struct Case {
        const char *name;
        bool elf;
    };
    // The rule looks at the name as given: these are given without a folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const Case &c :
         {Case{"app.AXF", true}, Case{"a.elf", true}, Case{".elf", false}, Case{"app.elf.bin", false}}) {
        std::filesystem::copy_file(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.elf", path(c.name),
                                   std::filesystem::copy_options::overwrite_existing);
        const auto result = stub({"--flash-verify", c.name});
        EXPECT_EQ(result.exit_code, c.elf ? 0 : 1) << c.name << "\n" << result.err;
        EXPECT_EQ(result.err.find("- verify succeeded\n") != std::string::npos, c.elf) << c.name << "\n" << result.err;
    }
    std::filesystem::current_path(previous);
}

TEST_F(SessionSetupEdgesTest, ARegionWithoutItsDriverFailsTheSetUpAndTheOthersAreStillRegistered)
{
    const auto result = stub({"--region-clear", "--region", "Low,0x0,0x1000,nosuch.elf", "--region",
                              "High,0x1000,0x1000,sim_flash_v2.elf", "--region", "Gone,0x2000,0x1000,other.elf",
                              "--flash-check", "--load-base", "0x1000", "--size", "0x100"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Wc: can't find a flash driver called 'nosuch.elf'\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Wc: can't find a flash driver called 'other.elf'\n"), std::string::npos)
        << "the regions after it are still looked at:\n"
        << result.err;
    EXPECT_EQ(count_of(result.err, "can't find a flash driver"), 2u) << result.err;
    EXPECT_EQ(result.err.find("Blank check"), std::string::npos) << "the operation does not run:\n" << result.err;
}

} // namespace
