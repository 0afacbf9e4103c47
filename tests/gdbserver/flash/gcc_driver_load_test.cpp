// Our gcc-built flash drivers load: header, flash information, sector table.
#include "gdbserver/target/flash/vendor_flash_init.h"

#include "tests/gdbserver/flash/mock_flash_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives no value for any name, so the expected results hold whatever the environment contains.
const char *no_env(const char *)
{
    return nullptr;
}

struct RecordingChip : NullFlashChip {
    // The returned lambda captures nothing, as a plain function pointer requires, so the chip
    // itself travels through user. Lines are kept as level, colon, text.
    FlashMessageFn FlashMessageCallback(void **user) override
    {
        *user = this;
        return [](void *u, const char *text, int level) {
            static_cast<RecordingChip *>(u)->lines.push_back(std::to_string(level) + ":" + text);
        };
    }
    std::vector<std::string> lines;
};

struct Case {
    const char *file;
    // Appears in the logged version and selects which capabilities are expected at the end of the
    // test.
    int protocol;
    bool dynamic;
};

class GccDriverTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(GccDriverTest, LoadsWithTheSimulatedFlashGeometry)
{
    const Case &c = GetParam();
    RecordingChip chip;
    Flash_torvane driver(0, 0x40000, 4096, no_env);
    const std::string path = std::string(FLASH_DRIVER_DIR) + "/" + c.file;
    uint32_t load_base = 0, total = 0, footprint = 0;
    // Loads the real driver file. The steps below rely on it having filled in the header, flash
    // information and sector table, hence the ASSERT.
    ASSERT_EQ(VendorFlashInit(&chip, &driver, "MFlash256", path.c_str(), 0, nullptr, &load_base, &total, &footprint),
              nullptr);
    const std::vector<std::string> expected = {"1:Inspected v." + std::to_string(c.protocol) +
                                                   " On-chip Flash Memory MFlash256",
                                               "1:Image 'Quiver simulated flash'"};
    EXPECT_EQ(chip.lines, expected);
    EXPECT_EQ(load_base, 0x20000000u);
    // 0x40000 / 0x1000 = 64 sectors of 4K, so the last index is 63.
    EXPECT_EQ(total, 64u);
    EXPECT_EQ(driver.flash_base, 0u);
    EXPECT_EQ(driver.flash_size, 0x40000u);
    uint32_t size = 0, start = 0, index = 0;
    ASSERT_TRUE(driver.FlashSectorOf(0x3F123, &size, &start, &index, nullptr, nullptr));
    EXPECT_EQ(size, 0x1000u);
    EXPECT_EQ(start, 0x3F000u);
    EXPECT_EQ(index, 63u);
    char text[Flash_torvane::kSectorTextSize];
    driver.SectorDescription(text, sizeof text);
    EXPECT_STREQ(text, "256KB = 64*4K at 0x0");
    // The download ends with the FlashDevice: code and the whole block, rounded.
    EXPECT_GE(driver.code_copy_size, driver.header.image_size);
    EXPECT_LT(driver.code_copy_size, driver.header.image_size + 20);
    // The image size is rounded down to 16 and 16 is added, so an exact multiple grows too: 0x120
    // and 0x123 both give 0x130. The 0x4000 equals the buffer size checked below.
    EXPECT_EQ(footprint, ((driver.header.image_size & ~15u) + 16) + 0x1000 + 0x4000);

    FlashDriverParams p;
    ASSERT_EQ(driver.FlashParameters(&p), nullptr);
    EXPECT_EQ(p.buffer_address, 0x20001000u);
    EXPECT_EQ(p.buffer_size, 0x4000u);
    EXPECT_EQ(p.page_size, 0x400u);
    EXPECT_EQ(p.erase_timeout_ms, 500u);
    EXPECT_EQ(p.program_timeout_ms, 100u);
    EXPECT_EQ(p.erased_value, 0xFF);
    EXPECT_EQ(p.dynamic, c.dynamic);
    EXPECT_TRUE(p.chip_erase);
    EXPECT_TRUE(p.sector_erase);
    EXPECT_TRUE(p.verify);
    // Protocol 1 drivers offer a blank check on the device and no sector checksums; protocol 2
    // drivers offer checksums, a program call that verifies, and fast erase.
    if (c.protocol == 1) {
        EXPECT_TRUE(p.device_blank_check);
        EXPECT_FALSE(p.sector_checksums);
        EXPECT_NE(driver.header.flags & 1u, 0u); // the return stub is Thumb code
    } else {
        EXPECT_TRUE(p.sector_checksums);
        EXPECT_TRUE(p.program_verifies);
        EXPECT_TRUE(p.fast_erase);
    }
}

// The files are looked up in FLASH_DRIVER_DIR, so they must be built before the test runs. The two
// protocol 2 drivers differ in their expectations only by the dynamic flag.
INSTANTIATE_TEST_SUITE_P(Drivers, GccDriverTest,
                         ::testing::Values(Case{"sim_flash_v1.elf", 1, false}, Case{"sim_flash_v2.elf", 2, false},
                                           Case{"sim_flash_v2dyn.elf", 2, true}));

} // namespace
