// The multiscreen image's first drawn frame in the host simulation (the
// panel comes up 76 ms into the run, so blank 0 is still dark): the whole
// screen green, with "Orvia" over "first screen" centred on (360, 640).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
using Quiver::Testing::writePng;

namespace fs = std::filesystem;

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MultiscreenImage, TheFirstScreenIsGreenWithItsTextsCentred)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_multiscreen_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string command = std::string("ORU_SIM_RUN_MS=200 ORU_SIM_FRAMES=6 ORU_SIM_OUT=") + dir.string() + " " +
                                MULTISCREEN_IMAGE_PROGRAM + " > /dev/null 2> " + (dir.string() + ".err");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir.string() + ".err");
    RgbaImage frame;
    ASSERT_TRUE(readPng((dir / "frame_00006.png").string(), frame));
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 1280);
    int greens = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] == 0x41 && p[1] == 0xCD && p[2] == 0x52) {
                ++greens;
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // Green everywhere but the ink, which stands about the centre.
    EXPECT_GT(greens, 720 * 1280 - 720 * 1280 / 100);
    EXPECT_NEAR((left + right + 1) / 2.0, 360, 4);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 640, 8);
    const std::string reference = std::string(MULTISCREEN_REFERENCE_DIR) + "/frame_00006.png";
    if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
        ASSERT_TRUE(writePng(reference, frame)) << reference;
    }
    EXPECT_TRUE(matchesReference(frame, reference, 2));
    fs::remove_all(dir);
    fs::remove(dir.string() + ".err");
}

} // namespace
