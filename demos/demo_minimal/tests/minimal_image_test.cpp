// The minimal image run by the host runner: "Orvia" centred on green in the
// first frame after start-up, against its reference, the same on every run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool isGreen(const RgbaImage &image, int x, int y)
{
    const std::uint8_t *p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return p[0] == 0x41 && p[1] == 0xCD && p[2] == 0x52;
}

TEST(MinimalImage, OrviaCentredOnGreenMatchesTheReferenceOnEveryRun)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_minimal_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char *name = "frame_00030.png";
    for (const char *run : {"a", "b"}) {
        const std::string command = std::string("ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=30 ORU_SIM_OUT=") +
                                    (dir / run).string() + " " + MINIMAL_IMAGE_PROGRAM + " > " + (dir / run).string() +
                                    ".out 2> " + (dir / run).string() + ".err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / (std::string(run) + ".err"));
    }
    EXPECT_EQ(read(dir / "a" / name), read(dir / "b" / name)) << "the frame differs between runs";
    RgbaImage frame;
    ASSERT_TRUE(readPng((dir / "a" / name).string(), frame));
    ASSERT_EQ(frame.width, 540);
    ASSERT_EQ(frame.height, 960);

    // The ink: everything that is not the background, around the middle.
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!isGreen(frame, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, 270, 3);
    // The line box is centred; the capitals' ink sits a little above it.
    EXPECT_NEAR((top + bottom) / 2.0, 480, 8);
    EXPECT_LT(right - left, 120);

    EXPECT_TRUE(matchesReference(frame, std::string(MINIMAL_REFERENCE_DIR) + "/" + name, 2));
    fs::remove_all(dir);
}

} // namespace
