// The interrupt handler image run by the host runner with its touch script
// (a press from 1 s to 1.5 s): yellow while pressed, white after, and the
// rectangle, which nothing stops in this image, further along; both frames
// against references.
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

// The rectangle's left edge on the row through its middle; -1 when off screen.
int rectangleLeft(const RgbaImage &frame)
{
    for (int x = 0; x < frame.width; ++x)
        if (pixel(frame, x, 640) == std::vector<int>{0, 0, 0})
            return x;
    return -1;
}

TEST(InterruptHandlerImage, ThePressShowsYellowAndTheRectangleKeepsMoving)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_interrupt_handler_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = std::string("ORU_SIM_RUN_MS=2000 ORU_SIM_FRAMES=72,120 ORU_SIM_TOUCH=") +
                                INTERRUPT_HANDLER_DEMO_TOUCH + " ORU_SIM_OUT=" + (dir / "out").string() + " " +
                                INTERRUPT_HANDLER_IMAGE_PROGRAM + " > " + (dir / "run.out").string() + " 2> " +
                                (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");

    RgbaImage pressed, released;
    ASSERT_TRUE(readPng((dir / "out" / "frame_00072.png").string(), pressed));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00120.png").string(), released));
    ASSERT_EQ(pressed.width, 720);
    ASSERT_EQ(pressed.height, 1280);
    const std::vector<int> yellow{255, 255, 0}, white{255, 255, 255};
    EXPECT_EQ(pixel(pressed, 10, 1000), yellow);
    EXPECT_EQ(pixel(released, 10, 1000), white);
    const int before = rectangleLeft(pressed), after = rectangleLeft(released);
    ASSERT_GE(before, 0);
    EXPECT_GT(after, before);

    for (const char *name : {"frame_00072.png", "frame_00120.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "out" / name).string(), produced)) << name;
        const std::string reference = std::string(INTERRUPT_HANDLER_REFERENCE_DIR) + "/" + name;
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << name;
    }
    fs::remove_all(dir);
}

} // namespace
