// The list model image run by the host runner with its touch script (Unpause
// on the second row at 2 s, Remove on the first at 3 s, Create new at 4 s):
// the rows' text colours in each frame, repeatable, against references.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageOptions;
using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;
using Quiver::Testing::runBoardImageTwice;

namespace fs = std::filesystem;

constexpr std::uint32_t Gray = 0x808080, Green = 0x008000, Red = 0xFF0000, Background = 0xCCCCCC;

// Pixels of exactly that colour in the text column of row k (60 px rows).
int textPixels(const RgbaImage &frame, int k, std::uint32_t rgb)
{
    int count = 0;
    for (int y = 60 * k; y < 60 * k + 60; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            count += (std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) == rgb;
        }
    return count;
}

// The colour the row's text is drawn in (the one with the most full-ink
// pixels), or the background for an empty row.
std::uint32_t rowColour(const RgbaImage &frame, int k)
{
    std::uint32_t best = Background;
    int most = 0;
    for (const std::uint32_t c : {Gray, Green, Red}) {
        const int n = textPixels(frame, k, c);
        if (n > most) {
            most = n;
            best = c;
        }
    }
    return most > 20 ? best : Background;
}

TEST(ListModelImage, TapsOnUnpauseRemoveAndCreateNewChangeTheRows)
{
    const std::vector<int> blanks{0, 6, 72, 150, 210, 270};
    const BoardImageRun run = runBoardImageTwice(
        LISTMODEL_IMAGE_PROGRAM, "demo_listmodel",
        {"ORU_SIM_RUN_MS=4600 ORU_SIM_FRAMES=0,6,72,150,210,270 ORU_SIM_TOUCH=" LISTMODEL_DEMO_TOUCH}, blanks);
    ASSERT_TRUE(run.ok) << run.err;
    RgbaImage dark, start, second, unpaused, removed, created;
    ASSERT_TRUE(run.readFrame(0, dark));
    ASSERT_TRUE(run.readFrame(6, start));
    ASSERT_TRUE(run.readFrame(72, second));
    ASSERT_TRUE(run.readFrame(150, unpaused));
    ASSERT_TRUE(run.readFrame(210, removed));
    ASSERT_TRUE(run.readFrame(270, created));
    ASSERT_EQ(start.width, 720);
    ASSERT_EQ(start.height, 1280);
    EXPECT_EQ(rowColour(dark, 0), Background) << "the panel is not up at blank 0";

    struct Case {
        const char *when;
        const RgbaImage &frame;
        std::uint32_t rows[4];
    };
    for (const Case &c : {
             Case{"start", start, {Gray, Red, Green, Background}},
             Case{"1.2 s", second, {Gray, Red, Green, Background}},
             Case{"after Unpause", unpaused, {Gray, Green, Green, Background}},
             Case{"after Remove", removed, {Green, Green, Background, Background}},
             Case{"after Create new", created, {Green, Green, Green, Background}},
         }) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(rowColour(c.frame, k), c.rows[k]) << c.when << ", row " << k;
    }
    // Only the texts change between the first frames (the count-down).
    EXPECT_NE(start.rgba, second.rgba);

    for (const int blank : {6, 150, 210, 270})
        EXPECT_TRUE(frameMatchesReference(run, blank, LISTMODEL_REFERENCE_DIR, 2)) << blank;
}

// The lowest pixel line above the Create new bar (y 1218) with text in the
// text column: 60 px apart from one row to the next.
int lowestTextLine(const RgbaImage &frame)
{
    for (int y = 1217; y >= 0; --y)
        for (int x = 0; x < 300; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] != 0xCC || p[1] != 0xCC || p[2] != 0xCC)
                return y;
        }
    return -1;
}

TEST(ListModelImage, RemoveAtTheEndOfAScrolledListLeavesItAtItsEnd)
{
    // Twenty rows more than the screen holds, a drag past the list's end
    // (it glides back), then Remove on the top row at 2.6 s: the release
    // glides to where the list is, and the list gets a row shorter.
    const fs::path touch = fs::temp_directory_path() / ("demo_listmodel_end_touch_" + std::to_string(::getpid()));
    {
        std::ofstream script(touch);
        for (int i = 0; i < 20; ++i)
            script << 100 + 80 * i << " drag 647 1250 647 1250 40\n";
        script << "1750 drag 300 1000 300 700 300\n2600 drag 659 30 659 30 40\n";
    }
    const BoardImageRun run = runBoardImage(
        LISTMODEL_IMAGE_PROGRAM, "demo_listmodel_end",
        {"ORU_SIM_RUN_MS=3200 ORU_SIM_FRAMES=150,186 ORU_SIM_TOUCH=" + touch.string()});
    fs::remove(touch);
    ASSERT_TRUE(run.ok) << run.err;
    RgbaImage before, after;
    ASSERT_TRUE(run.readFrame(150, before));
    ASSERT_TRUE(run.readFrame(186, after));
    // Before the tap the list rests at its end with text in its last row...
    const int end = lowestTextLine(before);
    EXPECT_GT(end, 1158);
    // ...and half a second after it, with a row less, it is at its end again
    // (not a row past it, with an empty band above the bar).
    EXPECT_EQ(lowestTextLine(after), end);
    EXPECT_EQ(rowColour(after, 19), Green);
}

} // namespace
