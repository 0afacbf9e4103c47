// The shapes image run by the host runner: the frames at 0.5, 1.5, 2.5 and
// 5 s on the 540 x 960 screen, repeatable, two of them against references.
#include <gtest/gtest.h>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImageTwice;

TEST(ShapesImage, FramesAtTheChosenBlanksAreRepeatableAndMatchTheReferences)
{
    const BoardImageRun run = runBoardImageTwice(
        SHAPES_IMAGE_PROGRAM, "demo_shapes", {"ORU_SIM_RUN_MS=5000 ORU_SIM_FRAMES=30,90,150,300"}, {30, 90, 150, 300});
    ASSERT_TRUE(run.ok) << run.err;
    for (const int blank : {30, 90, 150, 300}) {
        RgbaImage frame;
        ASSERT_TRUE(run.readFrame(blank, frame));
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 960);
    }
    for (const int blank : {90, 300})
        EXPECT_TRUE(frameMatchesReference(run, blank, SHAPES_REFERENCE_DIR, 2)) << blank;
}

} // namespace
