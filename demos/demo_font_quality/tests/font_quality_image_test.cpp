// A font quality image run by the host runner: its first frame after
// start-up against the reference, the same on every run, the 30 px text in
// 1-bit coverage (background or black only) and "13:59" anti-aliased.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/image_compare/reference_image.h"

namespace {

using Quiver::Testing::matchesReference;
using Quiver::Testing::readPng;
using Quiver::Testing::RgbaImage;

namespace fs = std::filesystem;

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::uint32_t> colours(const RgbaImage &image, int top, int bottom)
{
    std::set<std::uint32_t> found;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t *p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
            found.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return found;
}

TEST(FontQualityImage, FirstFrameMatchesTheReferenceWithOneBitAndEightBitText)
{
    const fs::path dir = fs::temp_directory_path() / ("font_quality_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char *name = "frame_00030.png";
    for (const char *run : {"a", "b"}) {
        const std::string command = std::string("ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=30 ORU_SIM_OUT=") +
                                    (dir / run).string() + " " + FONT_QUALITY_IMAGE_PROGRAM + " > " +
                                    (dir / run).string() + ".out 2> " + (dir / run).string() + ".err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / (std::string(run) + ".err"));
    }
    EXPECT_EQ(read(dir / "a" / name), read(dir / "b" / name)) << "the frame differs between runs";
    RgbaImage frame;
    ASSERT_TRUE(readPng((dir / "a" / name).string(), frame));
    // The full image is on the RM68200 panel, the small one on the 540 x 960 one.
    const int width = FONT_QUALITY_SMALL ? 540 : 720;
    const int height = FONT_QUALITY_SMALL ? 960 : 1280;
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);

    // "VeryLow 123" along the top edge: green and black only.
    EXPECT_EQ(colours(frame, 0, 40), (std::set<std::uint32_t>{0x41CD52, 0x000000}));
    // "13:59" across the middle: coverage in between as well.
    EXPECT_GT(colours(frame, height / 2 - 50, height / 2 + 50).size(), 2u);

    EXPECT_TRUE(matchesReference(frame, std::string(FONT_QUALITY_REFERENCE_DIR) + "/" + name, 2));
    fs::remove_all(dir);
}

} // namespace
