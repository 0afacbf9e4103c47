// A version 1 driver that never returns from ProgramPage fails the load with
// the driver's timeout report; a word that reads back wrong after programming
// fails the load at the verify, which the host checks for a version 1 driver.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FlashV1DriverFailureTest : public StubChainTest
{
};

TEST_F(FlashV1DriverFailureTest, HangingProgramPageTimesOut)
{
    const std::string data = path("data.bin");
    elftest::write_file(data, std::string(64, 'd'));
    program_ms = "1000";
    const auto result = stub({"--region-clear", "--region", "MFlash256,0x0,0x40000,sim_flash_v1_hang.elf",
                              "--flash-load", data, "--load-base", "0x8000"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Ec: Flash driver \"ProgramPage\" timeout ("), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ed:05: File 'data.bin' load failure: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Nt: Loaded "), std::string::npos) << result.err;
}

class FlashV1CorruptWordTest : public StubChainTest
{
protected:
    // The byte at 0x8010 reads back with its lowest bit flipped once programmed.
    void SetUp() override
    {
        start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin", {"--flash-corrupt", "0x8010"});
    }
};

TEST_F(FlashV1CorruptWordTest, FailedVerifyFailsTheLoadAndTracesTheHostMemory)
{
    const std::string data = path("data.bin");
    elftest::write_file(data, std::string(64, 'd'));
    // Trace mask 2 shows where the data that failed its verify is on the host.
    for (const char *mask : {"2", ""}) {
        trace = mask;
        const auto result = stub({"--region-clear", "--region", "MFlash256,0x0,0x40000,sim_flash_v1.elf",
                                  "--flash-load", data, "--load-base", "0x8000"});
        EXPECT_EQ(result.exit_code, 1) << mask << "\n" << result.err;
        EXPECT_NE(result.err.find("Ed:05: File 'data.bin' load failure: "), std::string::npos) << mask << "\n"
                                                                                               << result.err;
        EXPECT_EQ(result.err.find("Nt: Loaded "), std::string::npos) << mask << "\n" << result.err;
        EXPECT_EQ(result.err.find("Nc: Host memory for failed verify in ") != std::string::npos, *mask != '\0')
            << mask << "\n"
            << result.err;
    }
}

} // namespace
