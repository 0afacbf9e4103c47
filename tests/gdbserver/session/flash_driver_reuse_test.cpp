// A flash driver that has already run, on the simulated target: opened again
// in the same program run it keeps the code it was given, and a generic
// driver's changes to its own image after Init are not taken for corruption.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FlashDriverReuseTest : public StubChainTest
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

TEST_F(FlashDriverReuseTest, ResidentDriverIsStartedWithoutADownload)
{
    // Two sections in different sectors: one driver open each, after the
    // open that reads the dynamic driver's geometry.
    const std::string file = path("two.elf");
    elftest::write_file(file, elftest::elf_image({{0x1000, std::string(0x40, 'A')}, {0x3000, std::string(0x40, 'B')}}));
    trace = "0x100";
    auto result = with_driver("sim_flash_v2dyn.elf", {"--flash-load", file});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(count_of(result.err, "Nc: Flash driver download complete (at 0x20000000 "), 1u) << result.err;
    EXPECT_EQ(count_of(result.err, "Nc: Opening flash driver MFlash256 (already resident)\n"), 2u) << result.err;
    EXPECT_EQ(count_of(result.err, "Nc: Flash driver using previously downloaded code\n"), 2u) << result.err;
    // Each resident start still runs Init and reads the geometry again.
    EXPECT_EQ(count_of(result.err, "Nc: Flash variant 'Quiver simulated flash (dynamic)' detected (256KB = 64*4K "
                                   "at 0x0)\n"),
              3u)
        << result.err;
    EXPECT_EQ(count_of(result.err, "FLASH driver v.2 initialization complete - rc OK\n"), 3u) << result.err;
    EXPECT_EQ(count_of(result.err, "Nt: Loaded 0x40 bytes in "), 2u) << result.err;

    // What the resident driver wrote is in flash.
    trace.clear();
    result = stub({"--flash-verify", file});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(count_of(result.err, "- verify succeeded\n"), 2u) << result.err;
}

TEST_F(FlashDriverReuseTest, GenericDriverChangingItsImageAfterInitIsNotCorruption)
{
    // The build reports a corrupt status from erase: the code check runs
    // after Init, which filled tables inside the driver's image.
    const auto result = with_driver("sim_flash_v2dyn_corrupt.elf", {"--flash-erase"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const char *lines[] = {
        "status 0x101 - INVALID - driver corrupt?\n",
        "Nc: (Driver code update is expected in generic drivers like this one)\n",
        "Nc: Driver code (0x20000000 .. ",
        "Nc: Flash driver binary change ignored in generic driver\n",
        // The status still fails the operation.
        "Ed:04: Failed to erase flash: Ef(49): Flash driver operation gave error.\n",
    };
    for (const char *line : lines)
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
    EXPECT_EQ(result.err.find("Ec: Driver code ("), std::string::npos) << result.err;
}

} // namespace
