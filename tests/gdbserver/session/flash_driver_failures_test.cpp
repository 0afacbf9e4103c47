// Broken flash drivers on the simulated target never end in success: each
// failure is the operation's error, with the driver's post-mortem where the
// driver stopped answering.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FlashDriverFailureTest : public StubChainTest
{
protected:
    // The operation with the flash served by the named driver build.
    stubtest::RunResult with_driver(const std::string &driver, const std::vector<std::string> &operation)
    {
        std::vector<std::string> args = {"--region-clear", "--region", "MFlash256,0x0,0x40000," + driver};
        args.insert(args.end(), operation.begin(), operation.end());
        return stub(args);
    }
};

TEST_F(FlashDriverFailureTest, BrokenDriversFailTheOperation)
{
    const std::string data = path("data.bin");
    elftest::write_file(data, std::string(64, 'd'));
    struct Case {
        const char *driver;
        std::vector<std::string> operation;
        std::vector<const char *> lines;
    };
    const Case cases[] = {
        {"sim_flash_v2_error.elf",
         {"--flash-erase"},
         {"ONCHIP driver rc 8 - Sector is not blank\n",
          "Ed:04: Failed to erase flash: Ef(49): Flash driver operation gave error.\n"}},
        {"sim_flash_v2_initfail.elf",
         {"--flash-erase"},
         {"status 0x40 - driver reports init failure", "Wc: Driver Register State\n",
          "Ed:04: Failed to erase flash: Ef(50): Flash driver failed to initialize\n"}},
        {"sim_flash_v2_noinit.elf",
         {"--flash-erase"},
         {"Nc: AFTER driver startup timeout (", "Wc: Driver Register State\n",
          "Ed:04: Failed to erase flash: Ef(34): Timed-out initializing flash.\n"}},
        {"sim_flash_v2_corrupt.elf",
         {"--flash-erase"},
         {"status 0x101 - INVALID - driver corrupt?\n", "Ec: Driver code (", "Wc: Driver Register State\n",
          "Ed:04: Failed to erase flash: Ef(49)"}},
        {"sim_flash_v2_hang.elf",
         {"--flash-load", data, "--load-base", "0x8000"},
         {"Ec: Flash driver \"ProgramPage\" timeout (", "Wc: Driver Register State\n",
          "Ed:05: File 'data.bin' load failure: "}},
    };
    // The hanging driver meets a time limit short enough for the test.
    program_ms = "1000";
    for (const Case &c : cases) {
        // Trace bit 1 adds the driver's registers to a timeout report.
        trace = std::string(c.driver) == "sim_flash_v2_hang.elf" ? "1" : "";
        const auto result = with_driver(c.driver, c.operation);
        EXPECT_EQ(result.exit_code, 1) << c.driver << "\n" << result.err;
        for (const char *line : c.lines)
            EXPECT_NE(result.err.find(line), std::string::npos) << c.driver << ": " << line << "\n" << result.err;
        EXPECT_EQ(result.err.find("completed"), std::string::npos) << c.driver << "\n" << result.err;
        EXPECT_EQ(result.err.find("Nt: Loaded "), std::string::npos) << c.driver << "\n" << result.err;
    }
}

TEST_F(FlashDriverFailureTest, AnnouncedBufferBeyondHostMemoryFailsTheLoadWithOutOfMemory)
{
    const std::string data = path("data.bin");
    elftest::write_file(data, std::string(64, 'd'));
    // The driver announces 2 GB of buffer; with 1.5 GB pages the page buffer
    // on the host is bigger than the stub may have.
#if defined(__SANITIZE_ADDRESS__)
    const char *asan = std::getenv("ASAN_OPTIONS");
    environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                                 ":allocator_may_return_null=1:max_allocation_size_mb=1024");
#else
    address_space_limit = std::uint64_t{1280} << 20;
#endif
    environment.emplace_back("VYR_DEBUG_PAGESIZE", "0x60000000");
    environment.emplace_back("VYR_DEBUG_FLASHDRV_NOCHECK", "1");
    const auto result = with_driver("sim_flash_v2_hugebuf.elf", {"--flash-load", data, "--load-base", "0x8000"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Nc:out of memory allocating "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ed:05: File 'data.bin' load failure: Ef: out of memory"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Nt: Loaded "), std::string::npos) << result.err;

    // Nothing is left broken: the next load with a sound driver succeeds.
    environment.pop_back();
    environment.pop_back();
    address_space_limit = 0;
    const auto again = with_driver("sim_flash_v2.elf", {"--flash-load", data, "--load-base", "0x8000"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
}

} // namespace
