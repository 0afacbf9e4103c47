// Programming over flash that already holds data through a version 1
// driver, with the real program on the simulated target: the driver's blank
// check covers whole sectors, so an old image is erased before the new one
// is written. The flash is read back past the probe.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// length bytes of little-endian words: `first`, then `rest` throughout.
std::string words(std::uint32_t first, std::uint32_t rest, std::size_t length)
{
    std::string data;
    for (std::size_t at = 0; at < length; at += 4) {
        const std::uint32_t w = at == 0 ? first : rest;
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
    }
    return data;
}

std::string pattern(std::size_t length, int seed)
{
    std::string data;
    for (std::size_t i = 0; i < length; ++i)
        data.push_back(static_cast<char>((i * 13 + i / 241 + static_cast<std::size_t>(seed) * 37) & 0xFF));
    return data;
}

class FlashReprogramTest : public StubChainTest
{
protected:
    stubtest::RunResult load(const std::string &data, std::uint32_t base, const char *name)
    {
        const std::string file = path(name);
        elftest::write_file(file, data);
        char at[16];
        std::snprintf(at, sizeof at, "0x%X", base);
        return stub({"--flash-load", file, "--load-base", at});
    }
};

TEST_F(FlashReprogramTest, VersionOneBlankCheckCoversTheWholeSectorsSoOldImagesAreErased)
{
    struct Case {
        const char *what;
        std::uint32_t address;
        std::string old_image, new_image;               // the old one at the same address; empty: erased
        std::vector<const char *> blank_checks, erases; // commands expected
    } cases[] = {
        {"first word erased, the rest programmed",
         0x10000,
         words(0xFFFFFFFF, 0x11111111, 0x1000),
         words(0xFFFFFFFF, 0x22222222, 0x1000),
         {"(BlankCheck) param [00010000, 00000000, 00001000]"},
         {"(EraseSector) param [00010000, "}},
        {"whole sector erased",
         0x12000,
         "",
         pattern(0x1000, 1),
         {"(BlankCheck) param [00012000, 00000000, 00001000]"},
         {}},
        {"two-sector run",
         0x14000,
         words(0xFFFFFFFF, 0x33333333, 0x1000) + words(0xFFFFFFFF, 0x44444444, 0x1000),
         pattern(0x2000, 2),
         {"(BlankCheck) param [00014000, 00000000, 00001000]", "(BlankCheck) param [00015000, 00000000, 00001000]"},
         {"(EraseSector) param [00014000, ", "(EraseSector) param [00015000, "}},
    };
    // The old images in one load; the new ones in one ELF file, through the
    // version 1 driver.
    std::string old_images(0x6000, '\xFF');
    std::vector<elftest::Segment> segments;
    for (const Case &c : cases) {
        old_images.replace(c.address - 0x10000, c.old_image.size(), c.old_image);
        segments.push_back({c.address, c.new_image});
    }
    ASSERT_EQ(load(old_images, 0x10000, "old.bin").exit_code, 0);
    ASSERT_TRUE(flash(0x10000, 0x6000) == old_images);
    const std::string file = path("new.elf");
    elftest::write_file(file, elftest::elf_image(segments));
    trace = "16"; // the driver commands
    const auto result = stub(
        {"--region-clear", "--region", "MFlash256,0x0,0x40000,sim_flash_v1.elf", "--flash-load", file});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::size_t erases = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *command : c.blank_checks)
            EXPECT_NE(result.err.find(command), std::string::npos) << command << "\n" << result.err;
        for (const char *command : c.erases)
            EXPECT_NE(result.err.find(command), std::string::npos) << command << "\n" << result.err;
        erases += c.erases.size();
        EXPECT_TRUE(flash(c.address, static_cast<std::uint32_t>(c.new_image.size())) == c.new_image)
            << "the new image does not read back";
    }
    EXPECT_EQ(count_of(result.err, "(EraseSector) param ["), erases) << result.err;
}

} // namespace
