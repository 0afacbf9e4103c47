// The minimal image run by the host runner: "Orvia" centred on green in the
// first frame after start-up, against its reference, the same on every run.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImageTwice;

bool isGreen(const RgbaImage &image, int x, int y)
{
    const std::uint8_t *p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return p[0] == 0x41 && p[1] == 0xCD && p[2] == 0x52;
}

TEST(MinimalImage, OrviaCentredOnGreenMatchesTheReferenceOnEveryRun)
{
    const BoardImageRun run = runBoardImageTwice(MINIMAL_IMAGE_PROGRAM, "demo_minimal",
                                                 {"ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=30"}, {30});
    ASSERT_TRUE(run.ok) << run.err;
    RgbaImage frame;
    ASSERT_TRUE(run.readFrame(30, frame));
    ASSERT_EQ(frame.width, 540);
    ASSERT_EQ(frame.height, 960);

    // The ink: everything that is not the background, around the middle.
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!isGreen(frame, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, 270, 3);
    // The line box is centred; the capitals' ink sits a little above it.
    EXPECT_NEAR((top + bottom) / 2.0, 480, 8);
    EXPECT_LT(right - left, 120);

    EXPECT_TRUE(frameMatchesReference(run, 30, MINIMAL_REFERENCE_DIR, 2));
}

} // namespace
