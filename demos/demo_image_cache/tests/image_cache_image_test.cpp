// The image cache image's default run (16 s, its touch script: a slow drag
// to the left at 10.5 s) by the host runner, twice: the information box at
// 1 s, the next photo 4 px beside the first after the drag (11.7 s), the
// announcement at 12.5 s and the other set at 15.5 s, each against a
// reference and the same in both runs, and the event trace the same byte for
// byte and short enough to read (one line a cache flush, not one a cache
// line).
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImageTwice;

std::uint32_t rgb(const RgbaImage &frame, int x, int y)
{
    const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Black columns between the two photos along row y.
int gapWidth(const RgbaImage &frame, int y)
{
    int gap = 0;
    for (int x = 1; x < frame.width - 1; ++x)
        gap += rgb(frame, x, y) == 0;
    return gap;
}

// The box: a white band across the whole width at the screen's middle.
bool boxShown(const RgbaImage &frame)
{
    return rgb(frame, 2, 480) == 0xFFFFFF && rgb(frame, 537, 480) == 0xFFFFFF;
}

TEST(ImageCacheImage, TheBoxThePhotosAndTheReloadInTheFrames)
{
    const BoardImageRun run = runBoardImageTwice(
        IMAGE_CACHE_IMAGE_PROGRAM, "demo_image_cache",
        {"ORU_SIM_RUN_MS=16000 ORU_SIM_FRAMES=60,700,750,930 ORU_SIM_TOUCH=" IMAGE_CACHE_DEMO_TOUCH, true},
        {60, 700, 750, 930});
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_LT(run.trace.size(), 2u << 20);
    EXPECT_NE(run.trace.find(" dcache clean-invalidate heap#"), std::string::npos);
    RgbaImage info, dragged, announced, reloaded;
    ASSERT_TRUE(run.readFrame(60, info));
    ASSERT_TRUE(run.readFrame(700, dragged));
    ASSERT_TRUE(run.readFrame(750, announced));
    ASSERT_TRUE(run.readFrame(930, reloaded));
    ASSERT_EQ(info.width, 540);
    ASSERT_EQ(info.height, 960);

    // 1 s: the first photo (540 x 540, centred) under the information box.
    EXPECT_TRUE(boxShown(info));
    EXPECT_EQ(rgb(info, 100, 220), 0x008080u);
    EXPECT_EQ(rgb(info, 270, 100), 0u) << "above the photo";
    EXPECT_EQ(gapWidth(info, 300), 0);

    // After the drag: the first photo's right part, 4 black columns, the
    // second photo (orange stripes); the box hidden since 5 s.
    EXPECT_FALSE(boxShown(dragged));
    EXPECT_EQ(gapWidth(dragged, 300), 4);
    EXPECT_EQ(rgb(dragged, 100, 220), 0x008080u);
    const std::uint32_t stripe = rgb(dragged, 500, 300);
    EXPECT_TRUE(stripe == 0xC8501Eu || stripe == 0xF0963Cu) << std::hex << stripe;

    // 12.5 s: the announcement over the same photos.
    EXPECT_TRUE(boxShown(announced));
    EXPECT_EQ(gapWidth(announced, 300), 4);

    // 15.5 s: the box gone, the second set at the same position (blue and
    // white stripes, then green and brown ones).
    EXPECT_FALSE(boxShown(reloaded));
    EXPECT_EQ(gapWidth(reloaded, 300), 4);
    const std::uint32_t left = rgb(reloaded, 100, 220), right = rgb(reloaded, 500, 300);
    EXPECT_TRUE(left == 0x141E6Eu || left == 0xEBEBF5u) << std::hex << left;
    EXPECT_TRUE(right == 0x145A1Eu || right == 0x5A3C1Eu) << std::hex << right;

    for (const int blank : {60, 700, 750, 930})
        EXPECT_TRUE(frameMatchesReference(run, blank, IMAGE_CACHE_REFERENCE_DIR, 2)) << blank;
}

} // namespace
