/*
 * Runs VendorFlashInit on small ELF driver images built in memory and checks its result, its
 * messages and the state it leaves in the driver object. The fixture writes an image to a
 * temporary directory, loads it from there and collects text on two channels: lines sent to the
 * chip's message callback and text caught by the output mirror. A null result means the load
 * succeeded; otherwise it is the error text. One chip and one driver serve all loads of a test, so
 * recorded lines stay until the test clears them.
 */
#include <sys/stat.h>
#include "gdbserver/target/flash/vendor_flash_init.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"
#include "tests/gdbserver/flash/driver_image.h"
#include "tests/gdbserver/support/scoped_process_settings.h"
#include "tests/standins/elf/elf32_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Plays the chip side of the loader: it keeps each message as one line and answers the loader's
// questions with fixed values, apart from the directory list, which a test can set.
class RecordingChip : public FlashChip
{
public:
    FlashMessageFn FlashMessageCallback(void **user) override
    {
        *user = this;
        // A lambda without captures converts to a plain function pointer, so the object has to
        // travel through the user pointer set above. The level goes in front of the text: level 1
        // with "Image 'Test flash'" is kept as "1:Image 'Test flash'".
        return [](void *u, const char *text, int level) {
            static_cast<RecordingChip *>(u)->lines.push_back(std::to_string(level) + ":" + text);
        };
    }
    DirPath_Impl *FlashDriverDirs() override { return dirs; }
    void FlashBaseKnown() override { base_known = true; }
    bool FlashAttachMode() override { return false; }
    bool FlashHashingAllowed() override { return true; }

    std::vector<std::string> lines;
    DirPath_Impl *dirs = nullptr;
    // Tells two cases apart: an image that keeps the default flash base leaves it false, one with
    // flash_base 0x08000000 turns it true.
    bool base_known = false;

    // Compares whole lines, so the level prefix and a trailing newline count: the header version
    // warning ends in a newline, the information version warning does not.
    bool has(const std::string &line) const
    {
        for (const std::string &l : lines)
            if (l == line)
                return true;
        return false;
    }
};

// Null is also how getenv reports an unset variable, so the tests do not depend on the environment
// they run in.
const char *no_env(const char *)
{
    return nullptr;
}

// Appends by length, so the text need not end in a NUL. The context is the string handed to the
// mirror together with this function.
void collect(const char *text, std::size_t length, void *context)
{
    static_cast<std::string *>(context)->append(text, length);
}

class VendorFlashInitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir_ = ::testing::TempDir() + "vfi_" + std::to_string(getpid());
        mkdir_ok_ = (mkdir(dir_.c_str(), 0700) == 0);
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. A test that writes twice
        // under one name lists the path twice; the second unlink fails and its result is ignored.
        // Files made with write_file directly are not listed here, so the test that makes them
        // unlinks them.
        for (const std::string &p : files_)
            unlink(p.c_str());
        rmdir(dir_.c_str());
    }

    // Wraps the image as the single segment of an ELF file, placed at the driver's load base, and
    // returns the path for the loader.
    std::string write(const std::vector<unsigned char> &image, const char *name = "drv.elf")
    {
        Elf32Segment s;
        s.address = DriverImage::kLoadBase;
        s.bytes = image;
        const std::string path = dir_ + "/" + name;
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a string, hence EXPECT.
        EXPECT_TRUE(write_file(path, elf32_image({s})));
        files_.push_back(path);
        return path;
    }

    const char *load(const DriverImage &image)
    {
        // The path is a temporary string that lives until the full return expression is done, so
        // it outlasts the call. Zero and null for the predefined sectors leave the layout to the
        // image.
        return VendorFlashInit(&chip, &driver, "FLASH", write(image.bytes()).c_str(), 0, nullptr, &load_base, &total,
                               &footprint);
    }

    RecordingChip chip;
    Flash_torvane driver{0, 0, 4096, no_env};
    uint32_t load_base = 0, total = 0, footprint = 0;
    std::string output;
    // Declared after the string it writes to, so it is destroyed first and cannot append to a dead
    // string.
    quiver::test::ScopedOutputMirror mirror_{collect, &output};
    std::string dir_;

private:
    bool mkdir_ok_ = false;
    std::vector<std::string> files_;
};

TEST_F(VendorFlashInitTest, VersionTwoDriverLoadsItsSectorsAndCode)
{
    DriverImage image;
    image.sectors = {{0x1000, 0x0}, {0x8000, 0x8000}};
    ASSERT_EQ(load(image), nullptr);
    EXPECT_TRUE(chip.has("1:Inspected v.2 On-chip Flash Memory FLASH"));
    EXPECT_TRUE(chip.has("1:Image 'Test flash'"));
    // Each entry runs to the start of the next, the last to the end of the flash: 0x8000 / 0x1000
    // gives 8 sectors, (0x40000 - 0x8000) / 0x8000 gives 7, together 15.
    EXPECT_EQ(total, 15u);
    EXPECT_EQ(load_base, DriverImage::kLoadBase);
    EXPECT_EQ(driver.entry_count, 2u);
    EXPECT_EQ(driver.flash_size, 0x40000u);
    EXPECT_FALSE(chip.base_known);
    // The image ends with the sector list: the download is the block rounded up.
    const uint32_t block = static_cast<uint32_t>(image.bytes().size());
    // The rounding adds 16 even to a block that is already a multiple of 16: 0x120 and 0x121 both
    // become 0x130.
    EXPECT_EQ(driver.code_copy_size, (block & ~15u) + 16);
    EXPECT_EQ(footprint, (block & ~15u) + 16 + 0x200 + 0x4000);
    EXPECT_EQ(std::memcmp(driver.code_copy, image.bytes().data(), block), 0);
    EXPECT_EQ(output, "");
    char text[Flash_torvane::kSectorTextSize];
    driver.SectorDescription(text, sizeof text);
    EXPECT_STREQ(text, "256KB = 8*4K 7*32K at 0x0");
}

TEST_F(VendorFlashInitTest, HeaderVersions)
{
    DriverImage v1;
    v1.version = 0x0011;
    ASSERT_EQ(load(v1), nullptr);
    EXPECT_TRUE(chip.has("1:Inspected v.1 On-chip Flash Memory FLASH"));

    DriverImage unknown;
    unknown.version = 0x0031;
    chip.lines.clear();
    EXPECT_EQ(load(unknown), nullptr);
    EXPECT_TRUE(chip.has("0:Wf: WARNING - uknown version of flash memory device in driver image (v.0x31)\n"));
    // An unknown header version does not fail the load; the refusal comes only when the parameters
    // are asked for.
    FlashDriverParams p;
    EXPECT_STREQ(driver.FlashParameters(&p), "Ef(44): Flash driver version is unknown.");
}

TEST_F(VendorFlashInitTest, InformationLayouts)
{
    DriverImage short_name;
    short_name.info_version = 0x2001;
    short_name.device_name = "Sixty-four";
    short_name.flash_base = 0x08000000;
    ASSERT_EQ(load(short_name), nullptr);
    EXPECT_TRUE(chip.has("1:Image 'Sixty-four'"));
    EXPECT_EQ(driver.flash_base, 0x08000000u);
    EXPECT_EQ(total, 64u);
    EXPECT_TRUE(chip.base_known);

    DriverImage unknown;
    unknown.info_version = 0x4001;
    chip.lines.clear();
    EXPECT_STREQ(load(unknown), "Ef: VendorFlashInit: flash information version unknown.\n");
    EXPECT_TRUE(chip.has("0:Wf: WARNING - flash information data has an unknown version number (0x4001)"));
    // The same driver object loaded well just before, so this also shows that a refused load
    // leaves no earlier flash information behind.
    EXPECT_EQ(driver.flash_info(), nullptr);
}

TEST_F(VendorFlashInitTest, BuildErrorNamesTheMagicBytes)
{
    DriverImage image;
    image.magic = {0x01, 0x23, 0x45, 0x00, 0x00, 0x54, 0x32, 0x11};
    const std::string path = write(image.bytes());
    EXPECT_STREQ(VendorFlashInit(&chip, &driver, "FLASH", path.c_str(), 0, nullptr, nullptr, nullptr, nullptr),
                 "Ef: VendorFlashInit: Flash driver build error.");
    // The eight magic bytes are printed in file order, two hex digits each.
    EXPECT_TRUE(chip.has("0:Wf: " + path + " build error: magic 0123450000543211 - section order?"));
    EXPECT_TRUE(chip.has("0:Ef: VendorFlashInit: Flash driver build error."));
}

TEST_F(VendorFlashInitTest, ImageSizeSmallerThanTheSectorListIsReported)
{
    DriverImage image;
    // The stated size is too small, yet the load succeeds: the loader warns on the output channel
    // and still copies the whole block.
    image.image_size = DriverImage::kInfoOffset + 160; // ends before the list
    ASSERT_EQ(load(image), nullptr);
    const uint32_t block = static_cast<uint32_t>(image.bytes().size());
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Nf: WARNING - incorrect image size (0x%X) reported by driver? (in file 0x%X/0x%X)\n",
                  DriverImage::kInfoOffset + 160, block, block);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(driver.code_copy_size, (block & ~15u) + 16);
}

TEST_F(VendorFlashInitTest, BytesBehindTheSectorListAreNotDownloaded)
{
    DriverImage image;
    image.tail = 0x300;
    ASSERT_EQ(load(image), nullptr);
    // The list ends where the tail begins, so taking the tail off the block gives the expected end
    // of the download.
    const uint32_t list_end = static_cast<uint32_t>(image.bytes().size()) - 0x300;
    EXPECT_EQ(driver.code_copy_size, (list_end & ~15u) + 16);
}

TEST_F(VendorFlashInitTest, StatedImageSizeBeyondTheBlockReadsNothingPastIt)
{
    DriverImage image;
    image.image_size = 0x3000; // the information copy runs to there: the file has far less
    ASSERT_EQ(load(image), nullptr);
    EXPECT_EQ(total, 64u);
    // The copy follows the stated size, not the file: (0x3000 & ~15) + 16 is 0x3010. The loop
    // below checks that what the file could not supply is zero.
    EXPECT_EQ(driver.code_copy_size, 0x3010u);
    const uint32_t block = static_cast<uint32_t>(image.bytes().size());
    for (uint32_t i = block; i < driver.code_copy_size; ++i)
        ASSERT_EQ(driver.code_copy[i], 0) << i;
}

TEST_F(VendorFlashInitTest, FlashInformationOutsideTheImageIsRefused)
{
    // One address lies below the load base and one far beyond the image, so both ends of the range
    // check are covered.
    for (uint32_t address : {DriverImage::kLoadBase - 0x100, DriverImage::kLoadBase + 0x10000}) {
        DriverImage image;
        image.info_address = address;
        chip.lines.clear();
        EXPECT_STREQ(load(image), "Ef: VendorFlashInit: flash information lies outside the driver image.");
        char warning[120];
        std::snprintf(warning, sizeof warning,
                      "0:Wf: WARNING - flash device address (0x%08X) corrupt in driver (base 0x%08X)", address,
                      DriverImage::kLoadBase);
        EXPECT_TRUE(chip.has(warning)) << address;
    }
}

TEST_F(VendorFlashInitTest, MalformedSectorListsAreLoadErrors)
{
    DriverImage image;
    // 0x1800 is above 256 but not a power of two, so the second entry alone spoils the list.
    image.sectors = {{0x1000, 0x0}, {0x1800, 0x8000}};
    EXPECT_STREQ(load(image), "Ef: Flash driver sector size is not a power of two of at least 256.");
    EXPECT_EQ(driver.flash_info(), nullptr);
    FlashDriverParams p;
    EXPECT_STREQ(driver.FlashParameters(&p), "Ef(44): Flash driver version is unknown.");
    image.sectors.clear();
    for (uint32_t i = 0; i < 33; ++i)
        image.sectors.push_back({0x1000, i * 0x2000});
    EXPECT_STREQ(load(image), "Ef: Flash driver sector list has more than 32 entries.");
}

TEST_F(VendorFlashInitTest, FractionalSectorEntriesAreCut)
{
    DriverImage image;
    image.end_marker = false;
    // Without an end marker the list runs to the end of the image: 12 bytes hold one whole entry
    // of 8, and the 4 left over are dropped with a warning.
    image.tail = 4; // the list is 8 + 4 bytes long
    ASSERT_EQ(load(image), nullptr);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "1:Wf: WARNING - flash device size (0x%X) implies fractional sector entries (each 0x8 B in 0xC B)",
                  static_cast<unsigned>(image.bytes().size()));
    EXPECT_TRUE(chip.has(expected));
    EXPECT_EQ(total, 64u);
}

TEST_F(VendorFlashInitTest, FileLookup)
{
    EXPECT_STREQ(VendorFlashInit(&chip, &driver, "FLASH", "missing.elf", 0, nullptr, nullptr, nullptr, nullptr),
                 "Ef: VendorFlashInit: Flash driver file not found.");
    DirPath_Impl dirs('/', ':', 4);
    dirs.Add(dir_.c_str());
    // The chip only borrows the list, which lives until the end of this test body.
    chip.dirs = &dirs;
    write(DriverImage{}.bytes(), "found.elf");
    EXPECT_EQ(VendorFlashInit(&chip, &driver, "FLASH", "found.elf", 0, nullptr, nullptr, &total, nullptr), nullptr);
    EXPECT_EQ(total, 64u);

    // A file that is there but not ELF: the reader's text and the path, and
    // a result that names both (not found is kept for a file that is not there).
    const std::string bad = dir_ + "/bad.elf";
    ASSERT_TRUE(write_file(bad, {'x', 'y'}));
    chip.lines.clear();
    EXPECT_EQ(std::string(VendorFlashInit(&chip, &driver, "FLASH", bad.c_str(), 0, nullptr, nullptr, nullptr, nullptr)),
              "Ef: VendorFlashInit: Flash driver file '" + bad + "' is unusable: not an ELF file.");
    ASSERT_FALSE(chip.lines.empty());
    EXPECT_NE(chip.lines[0].find(" - '" + bad + "'"), std::string::npos);
    unlink(bad.c_str());

    Elf32Segment empty;
    empty.address = 0x20000000;
    // The segment takes up memory but carries no bytes, so the ELF file is valid and still gives
    // the loader nothing to copy.
    empty.mem_size = 0x100;
    const std::string no_code = dir_ + "/nocode.elf";
    ASSERT_TRUE(write_file(no_code, elf32_image({empty})));
    EXPECT_STREQ(VendorFlashInit(&chip, &driver, "FLASH", no_code.c_str(), 0, nullptr, nullptr, nullptr, nullptr),
                 "Ef: VendorFlashInit: Flash driver has no initialized code/data.");
    unlink(no_code.c_str());
}

TEST_F(VendorFlashInitTest, PredefinedSectorsFillFromTheLastEntry)
{
    // The last column sets locked, and a sector size of 0 makes a gap. The first row gives 0x4000
    // / 0x1000 = 4 sectors and ends up in sectors[2], because the table is stored back to front.
    const FlashPredefinedSector part[] = {
        {0x0, 0x4000, 0x1000, false}, {0x4000, 0x4000, 0, false}, {0x8000, 0x8000, 0x8000, true}};
    EXPECT_EQ(VendorFlashInit(&chip, &driver, "FLASH", nullptr, 3, part, nullptr, nullptr, nullptr), nullptr);
    ASSERT_EQ(driver.entry_count, 3u);
    EXPECT_EQ(driver.sectors[2].start, 0x0u);
    EXPECT_EQ(driver.sectors[2].count, 4);
    EXPECT_EQ(driver.sectors[1].gap, 1);
    EXPECT_EQ(driver.sectors[0].start, 0x8000u);
    EXPECT_EQ(driver.sectors[0].locked, 1);
}

} // namespace
