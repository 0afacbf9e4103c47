// The six-language translation image run by the host runner with its own
// touch script (six taps): a frame before the taps and one after each, every
// language a picture of its own, the sixth tap back at the first picture,
// and the source and Japanese frames against references. The frames stay in
// the build tree (frames/) to be looked at.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/image_compare/board_image_run.h"
#include "translation_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::frameName;
using Quiver::Testing::RgbaImage;
using TranslationTest::TapBlanks;

// The language shown at each of TapBlanks.
const char *const Languages[] = {"source", "nb_NO", "lv_LV", "ja_JP", "ar_SA", "th_TH", "source again"};

TEST(TranslationImage, EachTapShowsTheNextLanguageAndTheSixthTheSourceAgain)
{
    const BoardImageRun run = TranslationTest::runWithTaps(TRANSLATION_IMAGE_PROGRAM, "demo_translation",
                                                           TRANSLATION_DEMO_TOUCH);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_EQ(run.out.find("atal"), std::string::npos) << run.out;
    TranslationTest::keepFrames(run, TRANSLATION_FRAMES_DIR);

    std::vector<RgbaImage> shots;
    for (std::size_t i = 0; i < TapBlanks.size(); ++i) {
        RgbaImage frame;
        ASSERT_TRUE(run.readFrame(TapBlanks[i], frame)) << Languages[i];
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 960);
        shots.push_back(std::move(frame));
    }
    // Six languages, six pictures; the sixth tap returns to the first.
    for (std::size_t i = 0; i + 1 < shots.size(); ++i)
        for (std::size_t j = i + 1; j + 1 < shots.size(); ++j)
            EXPECT_NE(shots[i].rgba, shots[j].rgba) << Languages[i] << " and " << Languages[j];
    EXPECT_EQ(shots.front().rgba, shots.back().rgba);

    for (const int blank : {20, 120})
        EXPECT_TRUE(frameMatchesReference(run, blank, TRANSLATION_REFERENCE_DIR, 2)) << frameName(blank);
}

} // namespace
