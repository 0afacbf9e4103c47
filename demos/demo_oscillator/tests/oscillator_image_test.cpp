// The oscillator image run by the host runner with a tap on Replay at 5.5 s:
// the frames at 0, 5.2 and 6 s, the bob where the swing puts it, and two
// frames against references. The panel comes up 76 ms into the run, so blank
// 0 is still dark; the first frame the image draws (blank 6, 0.1 s) shows
// the start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Blue pixels of the frame at distance 20 (the bob's outline) around (cx, cy).
int bobPixelsAround(const RgbaImage &frame, int cx, int cy)
{
    int count = 0;
    for (int y = cy - 22; y <= cy + 22; ++y)
        for (int x = cx - 22; x <= cx + 22; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0xFF && std::abs(std::hypot(x - cx, y - cy) - 20) < 1.5)
                ++count;
        }
    return count;
}

TEST(OscillatorImage, ReplayRestartsTheSwingAndTheFramesMatchTheReferences)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_oscillator_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "touch.txt") << "# Replay, once the swing is at rest\n5500 press 270 460\n5600 release\n";
    const std::string command = "ORU_SIM_RUN_MS=6000 ORU_SIM_FRAMES=0,6,312,360 ORU_SIM_TOUCH=" +
                                (dir / "touch.txt").string() + " ORU_SIM_OUT=" + (dir / "out").string() + " " +
                                OSCILLATOR_IMAGE_PROGRAM + " > " + (dir / "run.out").string() + " 2> " +
                                (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");

    RgbaImage start, rest, again;
    RgbaImage dark;
    ASSERT_TRUE(readPng((dir / "out" / "frame_00000.png").string(), dark));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00006.png").string(), start));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00312.png").string(), rest));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00360.png").string(), again));
    EXPECT_EQ(start.width, 540);
    EXPECT_EQ(start.height, 960);
    EXPECT_EQ(dark.width, 540);
    // At the start the bob stands to the right of the pivot (270, 480); at 5.2 s it
    // hangs straight down; at 6 s, after Replay, it swings again.
    EXPECT_GT(bobPixelsAround(start, 340, 480), 60);
    EXPECT_GT(bobPixelsAround(rest, 269, 550), 60);
    EXPECT_LT(bobPixelsAround(again, 269, 550), 20);
    for (const char *name : {"frame_00312.png", "frame_00360.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "out" / name).string(), produced));
        const std::string reference = std::string(OSCILLATOR_REFERENCE_DIR) + "/" + name;
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << name;
    }
    fs::remove_all(dir);
}

// How far the bob (the centre of the blue pixels) stands from where it hangs at rest.
double bobOffsetFromRest(const RgbaImage &frame)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0xFF) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n ? std::hypot(sx / n - 269.5, sy / n - 550) : -1;
}

// The script scripts/demo runs with the image: accepted, and its tap on
// Replay within the default run sets the pendulum swinging wide again.
TEST(OscillatorImage, TheDemoTouchScriptRestartsTheSwing)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_oscillator_touch_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string command = std::string("ORU_SIM_RUN_MS=5000 ORU_SIM_FRAMES=234-300/6 ORU_SIM_TOUCH=") +
                                OSCILLATOR_DEMO_TOUCH + " ORU_SIM_OUT=" + dir.string() + " " +
                                OSCILLATOR_IMAGE_PROGRAM + " > /dev/null 2> " + (dir.string() + ".err");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir.string() + ".err");
    // Before the tap (3.9 s) the swing has nearly died; within the second
    // after it the bob swings far out again.
    RgbaImage frame;
    ASSERT_TRUE(readPng((dir / "frame_00234.png").string(), frame));
    EXPECT_LT(bobOffsetFromRest(frame), 15);
    double widest = 0;
    for (int blank = 246; blank <= 300; blank += 6) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", blank);
        ASSERT_TRUE(readPng((dir / name).string(), frame)) << name;
        widest = std::max(widest, bobOffsetFromRest(frame));
    }
    EXPECT_GT(widest, 40);
    fs::remove_all(dir);
    fs::remove(dir.string() + ".err");
}

} // namespace
