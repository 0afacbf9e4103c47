// The one-language translation image run by the host runner with the demo's
// six taps: Latvian from the first frame, the same picture after every tap,
// and the first frame against a reference. The frames stay in the build
// tree (frames/) to be looked at.
#include <gtest/gtest.h>

#include <string>

#include "tests/image_compare/board_image_run.h"
#include "translation_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;

TEST(TranslationLatvianImage, TapsLeaveTheLatvianPictureAsItIs)
{
    // Before the taps and after each of them (demo.touch).
    const BoardImageRun run = TranslationTest::runWithTaps(TRANSLATION_LV_IMAGE_PROGRAM, "demo_translation_lv",
                                                           TRANSLATION_LV_DEMO_TOUCH);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_EQ(run.out.find("atal"), std::string::npos) << run.out;
    TranslationTest::keepFrames(run, TRANSLATION_LV_FRAMES_DIR);

    RgbaImage first;
    ASSERT_TRUE(run.readFrame(20, first));
    EXPECT_EQ(first.width, 540);
    EXPECT_EQ(first.height, 960);
    for (const int blank : TranslationTest::TapBlanks) {
        RgbaImage frame;
        ASSERT_TRUE(run.readFrame(blank, frame)) << blank;
        EXPECT_EQ(frame.rgba, first.rgba) << blank;
    }
    EXPECT_TRUE(frameMatchesReference(run, 20, TRANSLATION_LV_REFERENCE_DIR, 2));
}

} // namespace
