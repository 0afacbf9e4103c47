// Erase, mass erase, blank checks, the region summary and the attach refusal
// with the real program on the simulated target.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FlashEraseCheckTest = StubChainTest;

// Runs the program several times against one simulated target and judges it by exit code and
// printed messages. Flash contents carry over from run to run, so the order matters: the first
// check must find the program still there, and the later ones depend on the erases before them.
// The second test covers what needs no flash contents: the region listing and the refusal to
// combine attach with a flash operation.
TEST_F(FlashEraseCheckTest, EraseThenBlankChecksOfARangeAndOfTheDefaultArea)
{
    // The counter program is in the first sector.
    auto result = stub({"--flash-check", "--load-base", "0", "--size", "0x100"});
    // A flash that is not blank gives exit code 1, the same code as a refused operation, so the
    // messages below tell the two apart.
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check 0x00000000[0x100]\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nt: Flash blank verification failed at (at least) these memory addresses\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check failed - "), std::string::npos) << result.err;

    result = stub({"--flash-erase", "--load-base", "0"});
    // Stops the test here on failure, since the next blank check means nothing unless the erase
    // worked.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Erase flash at 0x0\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nt: Erase completed (in "), std::string::npos) << result.err;

    // Covers 0x1000 bytes where the first check read 0x100, so the erase must have cleared more
    // than the part found programmed.
    result = stub({"--flash-check", "--load-base", "0", "--size", "0x1000"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check successful\n"), std::string::npos) << result.err;

    result = stub({"--flash-mass-erase"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Mass Erase flash at 0x0\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nt: MassErase completed (in "), std::string::npos) << result.err;

    // The default area alone, kept small so that the host-side check is quick.
    result = stub({"--region-clear", "--region", "Boot,0x0,0x2000,sim_flash_v2.elf", "--flash-check"});
    // Without a base or size the check takes in the whole region, here 0x2000 bytes.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Ns: Clearing flash regions defined outside command line\n"), std::string::npos);
    EXPECT_NE(result.err.find("Nt: Blank check all 'Boot'\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check all successful\n"), std::string::npos) << result.err;
}

TEST_F(FlashEraseCheckTest, RegionSummaryAndAttachRefusal)
{
    auto result = stub({"--flash-regions"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The summary is compared whole and on standard output, whereas the progress messages are
    // looked for in the error stream.
    EXPECT_EQ(result.out, "Flash region summary\n"
                          "  --region \"MFlash256,0x0,0x40000,sim_flash_v2.elf\"\n"
                          "  --region-default \"MFlash256\"\n");

    result = stub({"--region-clear", "--flash-regions"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "Flash region summary\n(No flash regions)\n");

    result = stub({"--attach", "--flash-erase"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Et:83: '-attach' (hot attach) is incompatible with flash operation.\n"),
              std::string::npos)
        << result.err;
    // The erase announces itself with this text, so its absence shows the refusal came before the
    // erase began.
    EXPECT_EQ(result.err.find("Erase flash"), std::string::npos) << result.err;
}

} // namespace
