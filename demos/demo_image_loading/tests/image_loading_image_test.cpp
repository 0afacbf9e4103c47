// The image loading image run by the host runner: "image222" written in
// three 300 ms steps and shown once the write has ended (readers see no
// pixels while it is under way), blue, green and red bands from the top;
// the finished frame against a reference.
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

// The image's top left corner: the first pixel of the centre column, from
// the top, that is neither the grey background nor the text.
int imageTop(const RgbaImage &frame)
{
    for (int y = 0; y < frame.height; ++y) {
        const std::vector<int> p = pixel(frame, 640, y);
        if (p[2] > 200 && p[0] < 50 && p[1] < 50)
            return y;
    }
    return -1;
}

TEST(ImageLoadingImage, TheImageShowsItsThreeBandsOnceWritten)
{
    const BoardImageRun run = runBoardImage(IMAGE_LOADING_IMAGE_PROGRAM, "demo_image_loading",
                                            {"ORU_SIM_RUN_MS=1100 ORU_SIM_FRAMES=12,30,48,60"});
    ASSERT_TRUE(run.ok) << run.err;

    RgbaImage writing, done;
    ASSERT_TRUE(run.readFrame(30, writing));
    ASSERT_TRUE(run.readFrame(60, done));
    ASSERT_EQ(done.width, 1280);
    ASSERT_EQ(done.height, 720);
    // While written, the image area shows the background.
    EXPECT_EQ(imageTop(writing), -1);
    const int top = imageTop(done);
    ASSERT_GE(top, 0);
    // 40-line bands of RGB565 254: blue, green, red.
    EXPECT_EQ(pixel(done, 640, top + 20), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(done, 640, top + 60), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(done, 640, top + 100), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(done, 640, top + 120), (std::vector<int>{128, 128, 128}));

    for (const int blank : {12, 60})
        EXPECT_TRUE(frameMatchesReference(run, blank, IMAGE_LOADING_REFERENCE_DIR, 2)) << blank;
}

} // namespace
