// The interrupt handler image run by the host runner with its touch script
// (a press from 1 s to 1.5 s): yellow while pressed, white after, and the
// rectangle, which nothing stops in this image, further along; both frames
// against references.
#include <gtest/gtest.h>

#include <vector>

#include "tests/image_compare/board_image_run.h"
#include "tests/image_compare/frame_pixel.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::pixel;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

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
    const BoardImageRun run = runBoardImage(
        INTERRUPT_HANDLER_IMAGE_PROGRAM, "demo_interrupt_handler",
        {"ORU_SIM_RUN_MS=2000 ORU_SIM_FRAMES=72,120 ORU_SIM_TOUCH=" INTERRUPT_HANDLER_DEMO_TOUCH});
    ASSERT_TRUE(run.ok) << run.err;

    RgbaImage pressed, released;
    ASSERT_TRUE(run.readFrame(72, pressed));
    ASSERT_TRUE(run.readFrame(120, released));
    ASSERT_EQ(pressed.width, 720);
    ASSERT_EQ(pressed.height, 1280);
    const std::vector<int> yellow{255, 255, 0}, white{255, 255, 255};
    EXPECT_EQ(pixel(pressed, 10, 1000), yellow);
    EXPECT_EQ(pixel(released, 10, 1000), white);
    const int before = rectangleLeft(pressed), after = rectangleLeft(released);
    ASSERT_GE(before, 0);
    EXPECT_GT(after, before);

    for (const int blank : {72, 120})
        EXPECT_TRUE(frameMatchesReference(run, blank, INTERRUPT_HANDLER_REFERENCE_DIR, 2)) << blank;
}

} // namespace
