// Loads through driver builds with other sector sums (FNV-1a, an unknown id)
// and through the version 1 driver, with the real program on the simulator.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FlashChecksumDriverTest : public StubChainTest
{
protected:
    stubtest::RunResult with_driver(const std::string &driver, const std::vector<std::string> &operation)
    {
        std::vector<std::string> args = {"--region-clear", "--region", "MFlash256,0x0,0x40000," + driver};
        args.insert(args.end(), operation.begin(), operation.end());
        return stub(args);
    }

    // 12 KB over three sectors at 0x10000, and the same with one byte of the
    // middle sector changed.
    void write_images()
    {
        std::string data;
        for (int i = 0; i < 0x3000; ++i)
            data.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
        elftest::write_file(first, data);
        data[0x1800] = static_cast<char>(data[0x1800] ^ 0x5A);
        elftest::write_file(second, data);
    }

    const std::string first = path("first.bin");
    const std::string second = path("second.bin");
};

TEST_F(FlashChecksumDriverTest, SectorSumsSkipUnchangedSectorsOrFallBackToTheWholeRange)
{
    write_images();
    struct Case {
        const char *driver;
        bool sums; // the driver's sums are known to the host
    };
    for (const Case c : {Case{"sim_flash_v2_fnv1a.elf", true}, Case{"sim_flash_v2_unknownid.elf", false}}) {
        auto result = with_driver(c.driver, {"--flash-load", first, "--load-base", "0x10000"});
        ASSERT_EQ(result.exit_code, 0) << c.driver << "\n" << result.err;
        result = with_driver(c.driver, {"--flash-load", second, "--load-base", "0x10000"});
        ASSERT_EQ(result.exit_code, 0) << c.driver << "\n" << result.err;
        if (c.sums) {
            // The loader writes sector by sector: only the middle one changed.
            EXPECT_EQ(count_of(result.err, "Sectors written: 0, unchanged: 1, total: 1\n"), 2u) << result.err;
            EXPECT_EQ(count_of(result.err, "Sectors written: 1, unchanged: 0, total: 1\n"), 1u) << result.err;
        } else {
            EXPECT_EQ(result.err.find("Sectors written:"), std::string::npos) << result.err;
        }
        result = with_driver(c.driver, {"--flash-verify", second, "--load-base", "0x10000"});
        EXPECT_EQ(result.exit_code, 0) << c.driver << "\n" << result.err;
        EXPECT_NE(result.err.find("- verify succeeded\n"), std::string::npos) << result.err;
    }
}

TEST_F(FlashChecksumDriverTest, VersionOneDriverErasesLoadsAndVerifies)
{
    write_images();
    auto result = with_driver("sim_flash_v1.elf", {"--flash-load", first, "--load-base", "0x10000"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Loaded 0x3000 bytes in "), std::string::npos) << result.err;
    result = with_driver("sim_flash_v1.elf", {"--flash-verify", first, "--load-base", "0x10000"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("- verify succeeded\n"), std::string::npos) << result.err;
}

} // namespace
