// The app switch image run by the host runner: the boot word's choice,
// application #2's blinking and picture, and the system reset that runs the
// image again into application #1.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;

// Runs the image with the given environment settings and the event trace in
// a fresh directory.
BoardImageRun runImage(const std::string &name, const std::string &settings)
{
    return Quiver::Testing::runBoardImage(APPSWITCH_IMAGE_PROGRAM, "demo_appswitch_" + name, {settings, true});
}

const std::string kApp1 = "Application #1...ORU Application Switch\r\n";
const std::string kApp2 = "Application #2...blinking LED\r\n";

std::string bootLine(const std::string &word)
{
    return "\r\nBootloader...\tbooting into application #" + word + "\r\n";
}

TEST(AppSwitchImage, ApplicationTwoBlinksThenResetsIntoApplicationOne)
{
    const BoardImageRun r = runImage("two", "ORU_SIM_BOOT_WORD=2 ORU_SIM_RUN_MS=11000 ORU_SIM_FRAMES=60,630");
    ASSERT_TRUE(r.ok) << r.err;
    const std::size_t two = r.out.find(bootLine("2") + kApp2);
    const std::size_t one = r.out.find(bootLine("1") + kApp1);
    ASSERT_NE(two, std::string::npos) << r.out;
    ASSERT_NE(one, std::string::npos) << r.out;
    EXPECT_LT(two, one);

    // The trace: the LED set high at boot, twenty toggles 500 ms apart, the
    // reset with word 1, then the next boot.
    std::vector<unsigned long long> ledUs;
    std::size_t resetLine = std::string::npos, lineNumber = 0, lastLed = 0;
    std::istringstream lines(r.trace);
    for (std::string line; std::getline(lines, line); ++lineNumber) {
        unsigned long long ms = 0, us = 0;
        int level = 0, used = 0;
        if (std::sscanf(line.c_str(), "%llu.%llu ms gpio1 3 %d%n", &ms, &us, &level, &used) == 3 &&
            std::size_t(used) == line.size() && resetLine == std::string::npos) {
            ledUs.push_back(ms * 1000 + us);
            lastLed = lineNumber;
        }
        if (line.find("system reset") != std::string::npos && resetLine == std::string::npos) {
            resetLine = lineNumber;
            EXPECT_NE(line.find("boot word 1)"), std::string::npos) << line;
        }
    }
    ASSERT_EQ(ledUs.size(), 21u) << r.trace.substr(0, 3000);
    for (std::size_t i = 2; i < ledUs.size(); ++i)
        EXPECT_EQ(ledUs[i] - ledUs[i - 1], 500000u) << i;
    ASSERT_NE(resetLine, std::string::npos) << r.trace;
    EXPECT_GT(resetLine, lastLed);
    EXPECT_NE(r.trace.find("boot after system reset, boot word 1"), std::string::npos);

    // Application #2's frame: white, with the 200 x 200 picture centred on
    // the 720 x 480 screen (top left at 260, 140).
    RgbaImage frame;
    ASSERT_TRUE(r.readFrame(60, frame));
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 480);
    const auto pixel = [&](int x, int y) {
        const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> white{255, 255, 255}, frameGrey{0x30, 0x30, 0x30}, green{0x41, 0xCD, 0x52};
    EXPECT_EQ(pixel(0, 0), white);
    EXPECT_EQ(pixel(719, 479), white);
    EXPECT_EQ(pixel(259, 139), white);
    EXPECT_EQ(pixel(260, 140), frameGrey);
    EXPECT_EQ(pixel(459, 339), frameGrey);
    EXPECT_EQ(pixel(460, 340), white);
    EXPECT_EQ(pixel(360, 340 - 40), green);
    EXPECT_EQ(pixel(360, 240), white) << "the diagonal band";
    // Application #2's frame, and application #1's after the reset (10.5 s).
    for (const int blank : {60, 630})
        EXPECT_TRUE(frameMatchesReference(r, blank, APPSWITCH_REFERENCE_DIR, 2)) << blank;
}

TEST(AppSwitchImage, OtherBootWordsStartApplicationOne)
{
    struct Case {
        const char *setting;
        const char *shown;
    };
    for (const Case c :
         {Case{"ORU_SIM_BOOT_WORD=0", "0"}, Case{"ORU_SIM_BOOT_WORD=1", "1"}, Case{"ORU_SIM_BOOT_WORD=3", "3"},
          Case{"ORU_SIM_BOOT_WORD=0xDEADBEEF", "-559038737"}, Case{"", "-1515870811"}}) {
        const BoardImageRun r = runImage("one", std::string(c.setting) + " ORU_SIM_RUN_MS=200 ORU_SIM_FRAMES=none");
        ASSERT_TRUE(r.ok) << c.setting << ": " << r.err;
        EXPECT_NE(r.out.find(bootLine(c.shown) + kApp1), std::string::npos) << c.setting << ": " << r.out;
        EXPECT_EQ(r.out.find(kApp2), std::string::npos) << c.setting;
        EXPECT_NE(r.out.find("Touch is not enabled for the selected display\r\n"), std::string::npos);
        EXPECT_EQ(r.trace.find("system reset"), std::string::npos) << c.setting;
    }
}

TEST(AppSwitchImage, ABadBootWordIsRefused)
{
    const BoardImageRun r = runImage("bad", "ORU_SIM_BOOT_WORD=0x1FFFFFFFF ORU_SIM_RUN_MS=100");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find("ORU_SIM_BOOT_WORD"), std::string::npos) << r.err;
}

} // namespace
