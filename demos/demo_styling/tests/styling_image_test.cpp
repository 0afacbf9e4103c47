// The styling image run by the host runner with its touch script (tap the
// check box at 1 s, hold the button from 2 to 3.5 s): the first drawn frame
// (the panel comes up 76 ms into the run, so blank 0 is still dark), the
// checked indicator, the held button and the released one.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The extent of everything that is not black.
Box contentBox(const RgbaImage &frame)
{
    Box b;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] || p[1] || p[2]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

// Pixels that differ between two frames inside and outside a rectangle.
void countChanges(const RgbaImage &a, const RgbaImage &b, int left, int top, int right, int bottom, int &inside,
                  int &outside)
{
    inside = outside = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = std::size_t(y * a.width + x) * 4;
            if (a.rgba[i] == b.rgba[i] && a.rgba[i + 1] == b.rgba[i + 1] && a.rgba[i + 2] == b.rgba[i + 2])
                continue;
            (x >= left && x <= right && y >= top && y <= bottom ? inside : outside)++;
        }
}

TEST(StylingImage, TheCheckBoxChecksAndTheButtonShowsItsPressedBackground)
{
    const BoardImageRun run = runBoardImage(
        STYLING_IMAGE_PROGRAM, "demo_styling",
        {"ORU_SIM_RUN_MS=4000 ORU_SIM_FRAMES=0,6,30,90,150,230 ORU_SIM_TOUCH=" STYLING_DEMO_TOUCH});
    ASSERT_TRUE(run.ok) << run.err;

    RgbaImage dark, first, before, checked, held, released;
    ASSERT_TRUE(run.readFrame(0, dark));
    ASSERT_TRUE(run.readFrame(6, first));
    ASSERT_TRUE(run.readFrame(30, before));
    ASSERT_TRUE(run.readFrame(90, checked));
    ASSERT_TRUE(run.readFrame(150, held));
    ASSERT_TRUE(run.readFrame(230, released));
    ASSERT_EQ(first.width, 720);
    ASSERT_EQ(first.height, 1280);
    EXPECT_EQ(contentBox(dark).right, -1) << "the panel is not up at blank 0";

    // The controls stand about the screen's centre (the exact column
    // geometry is styling_test's; the style images have margins).
    const Box box = contentBox(first);
    EXPECT_NEAR((box.left + box.right + 1) / 2.0, 360, 8);
    EXPECT_NEAR((box.top + box.bottom + 1) / 2.0, 640, 8);
    EXPECT_EQ(first.rgba, before.rgba) << "nothing moves without touch";

    // The button occupies the column's top, the check box its bottom.
    const int split = 652;
    int inside = 0, outside = 0;
    countChanges(before, checked, box.left, split, box.right, box.bottom, inside, outside);
    EXPECT_GT(inside, 20) << "the indicator shows the check";
    EXPECT_EQ(outside, 0);
    countChanges(checked, held, box.left, box.top, box.right, split - 1, inside, outside);
    EXPECT_GT(inside, 500) << "the held button's background";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(released.rgba, checked.rgba) << "released: the button as before, the box still checked";

    for (const int blank : {6, 90, 150})
        EXPECT_TRUE(frameMatchesReference(run, blank, STYLING_REFERENCE_DIR, 2)) << blank;
}

} // namespace
