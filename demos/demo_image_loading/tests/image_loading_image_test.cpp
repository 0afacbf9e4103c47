// The image loading image run by the host runner: "image222" written in
// three 300 ms steps and shown once the write has ended (readers see no
// pixels while it is under way), blue, green and red bands from the top;
// the finished frame against a reference.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<int> pixel(const RgbaImage &frame, int x, int y)
{
    const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The image's top left corner: the first pixel of the centre column, from
// the top, that is neither the grey background nor the text.
int imageTop(const RgbaImage &frame)
{
    for (int y = 0; y < frame.height; ++y) {
        const std::vector<int> p = pixel(frame, 640, y);
        if (p[2] > 200 && p[0] < 50 && p[1] < 50)
            return y;
    }
    return -1;
}

TEST(ImageLoadingImage, TheImageShowsItsThreeBandsOnceWritten)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_image_loading_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = std::string("ORU_SIM_RUN_MS=1100 ORU_SIM_FRAMES=12,30,48,60 ORU_SIM_OUT=") +
                                (dir / "out").string() + " " + IMAGE_LOADING_IMAGE_PROGRAM + " > " +
                                (dir / "run.out").string() + " 2> " + (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");

    RgbaImage writing, done;
    ASSERT_TRUE(readPng((dir / "out" / "frame_00030.png").string(), writing));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00060.png").string(), done));
    ASSERT_EQ(done.width, 1280);
    ASSERT_EQ(done.height, 720);
    // While written, the image area shows the background.
    EXPECT_EQ(imageTop(writing), -1);
    const int top = imageTop(done);
    ASSERT_GE(top, 0);
    // 40-line bands of RGB565 254: blue, green, red.
    EXPECT_EQ(pixel(done, 640, top + 20), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(done, 640, top + 60), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(done, 640, top + 100), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(done, 640, top + 120), (std::vector<int>{128, 128, 128}));

    for (const char *name : {"frame_00012.png", "frame_00060.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "out" / name).string(), produced)) << name;
        const std::string reference = std::string(IMAGE_LOADING_REFERENCE_DIR) + "/" + name;
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << name;
    }
    fs::remove_all(dir);
}

} // namespace
