// The shapes image run by the host runner: the frames at 0.5, 1.5, 2.5 and
// 5 s on the 540 x 960 screen, repeatable, two of them against references.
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
using Quiver::Testing::writePng;

namespace fs = std::filesystem;

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShapesImage, FramesAtTheChosenBlanksAreRepeatableAndMatchTheReferences)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_shapes_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char *frames[] = {"frame_00030.png", "frame_00090.png", "frame_00150.png", "frame_00300.png"};
    for (const char *run : {"a", "b"}) {
        const std::string command = std::string("ORU_SIM_RUN_MS=5000 ORU_SIM_FRAMES=30,90,150,300 ORU_SIM_OUT=") +
                                    (dir / run).string() + " " + SHAPES_IMAGE_PROGRAM + " > " + (dir / run).string() +
                                    ".out 2> " + (dir / run).string() + ".err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / (std::string(run) + ".err"));
    }
    for (const char *name : frames) {
        RgbaImage frame;
        ASSERT_TRUE(readPng((dir / "a" / name).string(), frame)) << name;
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 960);
        EXPECT_EQ(read(dir / "a" / name), read(dir / "b" / name)) << name << " differs between runs";
    }
    for (const char *name : {"frame_00090.png", "frame_00300.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "a" / name).string(), produced));
        const std::string reference = std::string(SHAPES_REFERENCE_DIR) + "/" + name;
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << name;
    }
    fs::remove_all(dir);
}

} // namespace
