// The multiscreen image's first drawn frame in the host simulation (the
// panel comes up 76 ms into the run, so blank 0 is still dark): the whole
// screen green, with "Orvia" over "first screen" centred on (360, 640).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

TEST(MultiscreenImage, TheFirstScreenIsGreenWithItsTextsCentred)
{
    const BoardImageRun run = runBoardImage(MULTISCREEN_IMAGE_PROGRAM, "demo_multiscreen",
                                            {"ORU_SIM_RUN_MS=200 ORU_SIM_FRAMES=6"});
    ASSERT_TRUE(run.ok) << run.err;
    RgbaImage frame;
    ASSERT_TRUE(run.readFrame(6, frame));
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 1280);
    int greens = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
            if (p[0] == 0x41 && p[1] == 0xCD && p[2] == 0x52) {
                ++greens;
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // Green everywhere but the ink, which stands about the centre.
    EXPECT_GT(greens, 720 * 1280 - 720 * 1280 / 100);
    EXPECT_NEAR((left + right + 1) / 2.0, 360, 4);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 640, 8);
    EXPECT_TRUE(frameMatchesReference(run, 6, MULTISCREEN_REFERENCE_DIR, 2));
}

} // namespace
