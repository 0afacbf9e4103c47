// Runs the text example and compares its frame after two size steps with
// the reference image.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Picture {
    // Three bytes per pixel in R, G, B order, rows packed without gaps, so the byte index divided
    // by 3 gives the pixel.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const std::string &path, Picture &picture)
{
    // libpng's simplified API needs the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format is chosen between the two read calls: it requests conversion to 8-bit RGB, and
    // PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

class TextReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed and the fixture's address form the name, so two fixtures alive in one process
        // cannot share a directory.
        outputDir = std::filesystem::temp_directory_path() /
                    ("oru_text_example_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(outputDir);
    }
    void TearDown() override { std::filesystem::remove_all(outputDir); }

    std::filesystem::path outputDir;
};

// Channels may differ by this much, for rounding differences between builds.
constexpr int Tolerance = 2;

TEST_F(TextReferenceTest, FramesMatchTheReferenceImages)
{
    // 31 frames take the run to frame 30, a multiple of the 15-frame write interval. Only stdout
    // is silenced, so the program's errors stay visible.
    const std::string command = std::string(TEXT_EXAMPLE_PROGRAM) + " " + outputDir.string() + " 31 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char *name : {"text_030.png"}) {
        Picture produced;
        Picture reference;
        ASSERT_TRUE(readPng((outputDir / name).string(), produced)) << name;
        ASSERT_TRUE(readPng(std::string(TEXT_REFERENCE_DIR) + "/" + name, reference)) << name;
        // Equal dimensions are asserted first because the loop below indexes both buffers with one
        // counter.
        ASSERT_EQ(produced.width, reference.width);
        ASSERT_EQ(produced.height, reference.height);
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < produced.rgb.size(); ++i) {
            const int d = std::abs(int(produced.rgb[i]) - int(reference.rgb[i]));
            if (d > worst) {
                worst = d;
                // At width 320, byte 965 belongs to pixel 321, reported as (1, 1).
                worstAt = i / 3;
            }
        }
        EXPECT_LE(worst, Tolerance) << name << ": pixel (" << worstAt % produced.width << ", "
                                    << worstAt / produced.width << ") differs by " << worst;
    }
}

TEST_F(TextReferenceTest, BadCommandLinesAreRefused)
{
    const std::string program = TEXT_EXAMPLE_PROGRAM;
    EXPECT_NE(std::system((program + " > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((program + " " + outputDir.string() + " 0 > /dev/null 2>&1").c_str()), 0);
    // One frame is enough here, since frame 0 is already written and the failed write makes the
    // program return 1.
    EXPECT_NE(std::system((program + " " + (outputDir / "missing" / "dir").string() + " 1 > /dev/null 2>&1").c_str()),
              0)
        << "an output directory that does not exist";
}

} // namespace
