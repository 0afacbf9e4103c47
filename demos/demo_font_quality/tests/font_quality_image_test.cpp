// A font quality image run by the host runner: its first frame after
// start-up against the reference, the same on every run, the 30 px text in
// 1-bit coverage (background or black only) and "13:59" anti-aliased.
#include <gtest/gtest.h>

#include <set>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImageTwice;

std::set<std::uint32_t> colours(const RgbaImage &image, int top, int bottom)
{
    std::set<std::uint32_t> found;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t *p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
            found.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return found;
}

TEST(FontQualityImage, FirstFrameMatchesTheReferenceWithOneBitAndEightBitText)
{
    const BoardImageRun run = runBoardImageTwice(FONT_QUALITY_IMAGE_PROGRAM, "font_quality",
                                                 {"ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=30"}, {30});
    ASSERT_TRUE(run.ok) << run.err;
    RgbaImage frame;
    ASSERT_TRUE(run.readFrame(30, frame));
    // The full image is on the RM68200 panel, the small one on the 540 x 960 one.
    const int width = FONT_QUALITY_SMALL ? 540 : 720;
    const int height = FONT_QUALITY_SMALL ? 960 : 1280;
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);

    // "VeryLow 123" along the top edge: green and black only.
    EXPECT_EQ(colours(frame, 0, 40), (std::set<std::uint32_t>{0x41CD52, 0x000000}));
    // "13:59" across the middle: coverage in between as well.
    EXPECT_GT(colours(frame, height / 2 - 50, height / 2 + 50).size(), 2u);

    EXPECT_TRUE(frameMatchesReference(run, 30, FONT_QUALITY_REFERENCE_DIR, 2));
}

} // namespace
