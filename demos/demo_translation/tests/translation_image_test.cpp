// The six-language translation image run by the host runner with its own
// touch script (six taps): a frame before the taps and one after each, every
// language a picture of its own, the sixth tap back at the first picture,
// and the source and Japanese frames against references. The frames stay in
// the build tree (frames/) to be looked at.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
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

// The flag image, 90 x 60 drawn at 180 x 120, and the white around it: a
// band of pixels just outside it must show the background in every frame,
// whichever flags were shown before.
constexpr int FlagLeft = 30, FlagTop = 46, FlagRight = 209, FlagBottom = 165;
constexpr int Band = 6;

::testing::AssertionResult onlyBackgroundAroundTheFlag(const RgbaImage &frame)
{
    for (int y = FlagTop - Band; y <= FlagBottom + Band; ++y)
        for (int x = FlagLeft - Band; x <= FlagRight + Band; ++x) {
            if (x >= FlagLeft && x <= FlagRight && y >= FlagTop && y <= FlagBottom)
                continue;
            const std::uint8_t *p = &frame.rgba[(std::size_t(y) * frame.width + x) * 4];
            if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    return ::testing::AssertionSuccess();
}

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
        EXPECT_TRUE(onlyBackgroundAroundTheFlag(frame)) << Languages[i];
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

TEST(TranslationImage, TheReferenceFramesShowOnlyBackgroundAroundTheFlag)
{
    for (const int blank : {20, 120}) {
        RgbaImage frame;
        ASSERT_TRUE(Quiver::Testing::readPng(std::string(TRANSLATION_REFERENCE_DIR) + "/" + frameName(blank), frame));
        EXPECT_TRUE(onlyBackgroundAroundTheFlag(frame)) << frameName(blank);
    }
}

} // namespace
