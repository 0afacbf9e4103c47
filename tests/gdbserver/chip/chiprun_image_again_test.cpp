// The 100,000-byte image already in flash reads back; programming it again sends no
// page, one changed word rewrites one sector, a small write mid-sector keeps
// its neighbours, and the programmed counter runs.
#include "tests/gdbserver/chip/chiprun_image.h"
#include "tests/gdbserver/processor/elf_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks programming over flash that already holds the image, by starting the simulated target
// from the same file that is programmed later. SetUp writes the file before the chain starts,
// since the chain loads it. The single test is a sequence in which each step relies on the flash
// left by the one before, and image is changed along with the flash so that it stays the expected
// content. It ends by starting the counter program that lies at address 0.
class ChiprunProgrammedFlashTest : public ChiprunTest
{
protected:
    void SetUp() override
    {
        image = hundred_kilobyte_image();
        // A failure here leaves SetUp before the chain starts, and the test body is then not run.
        ASSERT_TRUE(write_bytes(image_file, image));
        start_chain(image_file);
    }
    std::vector<unsigned char> image;
    // Set while the fixture is constructed, after its base class, so the folder behind path
    // already exists and SetUp can use the name.
    const std::string image_file = path("image.bin");
};

TEST_F(ChiprunProgrammedFlashTest, ReprogramsOnlyWhatChangedAndRunsTheCounter)
{
    // An unreadable counter.bin gives an empty image, which is caught here before anything is
    // compared.
    ASSERT_EQ(image.size(), 100000u);
    // The image reads back, then the rest of sector 24 erased.
    const std::string back_file = path("back.bin");
    // 0x19000 is 102400 bytes, or 25 sectors of 4096. The image fills 100000 of them and leaves
    // 2400 erased bytes at the end.
    auto result = chiprun({"read", "0x0", "0x19000", back_file});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::vector<unsigned char> back = read_bytes(back_file);
    ASSERT_EQ(back.size(), 0x19000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + static_cast<long>(image.size()), back.end(),
                            [](unsigned char b) { return b == 0xFF; }));

    clear_flash_commands();
    result = chiprun({"program", image_file, "0x0"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 0, unchanged: 25, total: 25\n"), std::string::npos) << result.out;
    FlashCommands c = flash_commands();
    EXPECT_EQ(c.pages, 0u);
    EXPECT_EQ(c.erases + c.mass, 0u);

    // One changed word rewrites its sector only: 16 controller pages.
    image[0x3004] ^= 0xFF;
    // The file has to be written again, as chiprun reads the data from it and not from image.
    // Offset 0x3004 lies in the sector at 0x3000.
    ASSERT_TRUE(write_bytes(image_file, image));
    clear_flash_commands();
    result = chiprun({"program", image_file, "0x0"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 1, unchanged: 24, total: 25\n"), std::string::npos) << result.out;
    c = flash_commands();
    EXPECT_EQ(c.erases, 1u);
    EXPECT_EQ(c.pages, 16u);

    // 16 bytes mid-sector keep both neighbours.
    const std::vector<unsigned char> small(16, 0x5A);
    const std::string small_file = path("small.bin");
    ASSERT_TRUE(write_bytes(small_file, small));
    result = chiprun({"program", small_file, "0x2100"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    // The expected image takes the same change, so the sector at 0x2000 can be compared whole,
    // including the bytes around 0x2100.
    std::copy(small.begin(), small.end(), image.begin() + 0x2100);
    result = chiprun({"read", "0x2000", "0x1000", back_file});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(read_bytes(back_file), std::vector<unsigned char>(image.begin() + 0x2000, image.begin() + 0x3000));

    // The programmed counter runs from its vectors.
    const std::uint32_t counter_at =
        quiver::test::ElfSymbols(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.elf").address("counter");
    // Address 0 is taken as a symbol that was not found; watching it would read the vector table
    // instead of the counter.
    ASSERT_NE(counter_at, 0u);
    char watched[16];
    std::snprintf(watched, sizeof watched, "0x%X", counter_at);
    result = chiprun({"start", "0", "watch", watched});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    unsigned at = 0, first = 0, second = 0;
    const std::size_t line = result.out.find("watch ");
    ASSERT_NE(line, std::string::npos) << result.out;
    // The scan starts at the "watch" line, as set-up messages come before it. All three numbers
    // are hexadecimal, in the form that chiprun's start command prints.
    ASSERT_EQ(std::sscanf(result.out.c_str() + line, "watch %X: %X %X", &at, &first, &second), 3) << result.out;
    EXPECT_GT(second, first) << result.out;
}

} // namespace
