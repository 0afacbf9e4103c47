// The multitask image run by the host runner: the HDMI build has no touch,
// so a touch script leaves the speed at 1 and the LED toggling every 350 ms;
// two frames against references (the fan a third of a turn apart).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

namespace fs = std::filesystem;

TEST(FreertosMultitaskImage, ATouchScriptLeavesSpeedOneAndTheFramesMatchTheReferences)
{
    const fs::path touch = fs::temp_directory_path() / ("demo_freertos_multitask_touch_" + std::to_string(::getpid()));
    std::ofstream(touch) << "# taps anywhere: the HDMI build has no touch controller\n"
                            "500 press 640 360\n550 release\n900 press 100 100\n950 release\n";
    const BoardImageRun run = runBoardImage(
        MULTITASK_IMAGE_PROGRAM, "demo_freertos_multitask",
        {"ORU_SIM_RUN_MS=2000 ORU_SIM_FRAMES=30,58 ORU_SIM_TOUCH=" + touch.string(), true});
    fs::remove(touch);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_EQ(run.out, "Touch is not enabled for the selected display\r\n");

    // The LED: high at boot, toggled as the root is built, then every 350 ms.
    std::vector<unsigned long long> ledUs;
    std::istringstream lines(run.trace);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long ms = 0, us = 0;
        int level = 0, used = 0;
        if (std::sscanf(line.c_str(), "%llu.%llu ms gpio1 15 %d%n", &ms, &us, &level, &used) == 3 &&
            std::size_t(used) == line.size())
            ledUs.push_back(ms * 1000 + us);
    }
    ASSERT_EQ(ledUs.size(), 7u);
    for (std::size_t i = 2; i < ledUs.size(); ++i)
        EXPECT_EQ(ledUs[i] - ledUs[i - 1], 350000u) << i;

    for (const int blank : {30, 58}) {
        RgbaImage produced;
        ASSERT_TRUE(run.readFrame(blank, produced));
        EXPECT_EQ(produced.width, 1280);
        EXPECT_EQ(produced.height, 720);
        EXPECT_TRUE(frameMatchesReference(run, blank, MULTITASK_REFERENCE_DIR, 2)) << blank;
    }
}

} // namespace
