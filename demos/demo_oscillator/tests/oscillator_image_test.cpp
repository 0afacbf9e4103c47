// The oscillator image run by the host runner with a tap on Replay at 5.5 s:
// the frames at 0, 5.2 and 6 s, the bob where the swing puts it, and two
// frames against references. The panel comes up 76 ms into the run, so blank
// 0 is still dark; the first frame the image draws (blank 6, 0.1 s) shows
// the start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

namespace fs = std::filesystem;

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
    const fs::path touch = fs::temp_directory_path() / ("demo_oscillator_replay_" + std::to_string(::getpid()));
    std::ofstream(touch) << "# Replay, once the swing is at rest\n5500 press 270 460\n5600 release\n";
    const BoardImageRun run = runBoardImage(
        OSCILLATOR_IMAGE_PROGRAM, "demo_oscillator",
        {"ORU_SIM_RUN_MS=6000 ORU_SIM_FRAMES=0,6,312,360 ORU_SIM_TOUCH=" + touch.string()});
    fs::remove(touch);
    ASSERT_TRUE(run.ok) << run.err;

    RgbaImage start, rest, again;
    RgbaImage dark;
    ASSERT_TRUE(run.readFrame(0, dark));
    ASSERT_TRUE(run.readFrame(6, start));
    ASSERT_TRUE(run.readFrame(312, rest));
    ASSERT_TRUE(run.readFrame(360, again));
    EXPECT_EQ(start.width, 540);
    EXPECT_EQ(start.height, 960);
    EXPECT_EQ(dark.width, 540);
    // At the start the bob stands to the right of the pivot (270, 480); at 5.2 s it
    // hangs straight down; at 6 s, after Replay, it swings again.
    EXPECT_GT(bobPixelsAround(start, 340, 480), 60);
    EXPECT_GT(bobPixelsAround(rest, 269, 550), 60);
    EXPECT_LT(bobPixelsAround(again, 269, 550), 20);
    for (const int blank : {312, 360})
        EXPECT_TRUE(frameMatchesReference(run, blank, OSCILLATOR_REFERENCE_DIR, 2)) << blank;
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
    const BoardImageRun run = runBoardImage(
        OSCILLATOR_IMAGE_PROGRAM, "demo_oscillator_touch",
        {"ORU_SIM_RUN_MS=5000 ORU_SIM_FRAMES=234-300/6 ORU_SIM_TOUCH=" OSCILLATOR_DEMO_TOUCH});
    ASSERT_TRUE(run.ok) << run.err;
    // Before the tap (3.9 s) the swing has nearly died; within the second
    // after it the bob swings far out again.
    RgbaImage frame;
    ASSERT_TRUE(run.readFrame(234, frame));
    EXPECT_LT(bobOffsetFromRest(frame), 15);
    double widest = 0;
    for (int blank = 246; blank <= 300; blank += 6) {
        ASSERT_TRUE(run.readFrame(blank, frame));
        widest = std::max(widest, bobOffsetFromRest(frame));
    }
    EXPECT_GT(widest, 40);
}

} // namespace
