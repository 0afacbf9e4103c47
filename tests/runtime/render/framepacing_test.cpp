// The frame-interval multiplier and the merging of frame statistics.
#include <climits>

#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;
using Oru::Platform::FrameStatistics;

// One row holds the pacing state before a frame, the statistics that frame reported and the state
// expected afterwards. Statistics are written as lateFrames, then slack; a negative lateFrames
// means the frame was early.
struct PacingCase {
    const char *name;
    int multiplier;
    int earlyFrames;
    bool justRaised;
    FrameStatistics statistics;
    int expectedMultiplier;
    int expectedEarlyFrames;
    bool expectedJustRaised;
};

class FramePacingTest : public FrameFixture, public ::testing::WithParamInterface<PacingCase>
{
};

TEST_P(FramePacingTest, AdaptsTheMultiplier)
{
    const PacingCase &c = GetParam();
    app->frameIntervalMultiplier = c.multiplier;
    app->earlyFrameCount = c.earlyFrames;
    app->multiplierJustRaised = c.justRaised;
    Frame::adaptFrameInterval(*app, c.statistics);
    EXPECT_EQ(app->frameIntervalMultiplier, c.expectedMultiplier) << c.name;
    EXPECT_EQ(app->earlyFrameCount, c.expectedEarlyFrames) << c.name;
    EXPECT_EQ(app->multiplierJustRaised != 0, c.expectedJustRaised) << c.name;
}

// Lateness is added to the multiplier up to four: 1 + 2 gives 3, while 3 + 5 stops at 4. The flag
// is set only when the value really rose, and the next report just clears it. Four early frames in
// a row lower the multiplier by one and restart the count, even at the floor of one. A frame early
// by one counts with slack 2 but resets the count with slack 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramePacingTest,
    ::testing::Values(PacingCase{"two late frames raise by two", 1, 0, false, {2, 0}, 3, 0, true},
                      PacingCase{"the rise stops at four", 3, 0, false, {5, 0}, 4, 0, true},
                      PacingCase{"already at four", 4, 0, false, {1, 0}, 4, 0, false},
                      PacingCase{"the frame after a rise holds", 3, 0, true, {3, 0}, 3, 0, false},
                      PacingCase{"early frames count", 2, 0, false, {-2, 0}, 2, 1, false},
                      PacingCase{"the fourth early frame lowers", 2, 3, false, {-2, 0}, 1, 0, false},
                      PacingCase{"never below one", 1, 3, false, {-3, 0}, 1, 0, false},
                      PacingCase{"one early frame with slack counts", 2, 1, false, {-1, 2}, 2, 2, false},
                      PacingCase{"one early frame without slack resets", 2, 3, false, {-1, 1}, 2, 0, false},
                      PacingCase{"on time resets", 2, 3, false, {0, 0}, 2, 0, false}));

TEST(FrameStatisticsMerge, LatestLatenessWinsThenLeastSlack)
{
    // This start value is also what a report without statistics looks like, so the separate flag
    // tells whether anything real was merged.
    FrameStatistics merged{0, INT_MAX};
    bool have = false;
    Frame::mergeFrameStatistics(merged, have, {0, INT_MAX});
    EXPECT_FALSE(have) << "no statistics are ignored";
    Frame::mergeFrameStatistics(merged, have, {-2, 4});
    EXPECT_TRUE(have);
    EXPECT_EQ(merged.lateFrames, -2);
    // -3 is earlier than -2, so the later frame stays. The next report ties on lateness, and its
    // smaller slack of 1 replaces 4.
    Frame::mergeFrameStatistics(merged, have, {-3, 0});
    EXPECT_EQ(merged.lateFrames, -2);
    Frame::mergeFrameStatistics(merged, have, {-2, 1});
    EXPECT_EQ(merged.slack, 1);
    // A later frame brings its own slack along, so 9 replaces 1 although it is larger.
    Frame::mergeFrameStatistics(merged, have, {1, 9});
    EXPECT_EQ(merged.lateFrames, 1);
    EXPECT_EQ(merged.slack, 9);
}

class FramePacingFlowTest : public FrameFixture
{
protected:
    // Changes the scene and repaints; true when the frame was presented.
    bool changeAndDraw()
    {
        // The position cycles through 5 to 11 and differs from the one before on each call, so
        // there is always something to repaint and a false result means the frame was skipped.
        scene->left.x.setValue(5 + (++m_step % 7));
        const std::vector<std::string> calls = frame();
        return !calls.empty() && calls.back().rfind("presentFrame", 0) == 0;
    }

private:
    int m_step = 0;
};

TEST_F(FramePacingFlowTest, LatenessRaisesTheMultiplierAndSkipsFrames)
{
    install();
    // Past the first frames, whose count is below any pacing window.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(changeAndDraw());
    EXPECT_EQ(app->frameIntervalMultiplier, 1);
    // The reports are consumed in order: the frame drawn at counter 4 gets two late frames, and
    // the next drawn frame gets two early ones.
    platform().scriptFrameStatistics({{2, 0}, {-2, 0}});
    ASSERT_TRUE(changeAndDraw());
    EXPECT_EQ(app->frameIntervalMultiplier, 3);
    EXPECT_EQ(app->skipFrameCounter, 5u);
    EXPECT_FALSE(changeAndDraw()) << "counter 5 is not a multiple of 3";
    // Counter 6 is a multiple of 3. The early report of this frame would normally start the early
    // count, but the flag left by the rise absorbs it.
    EXPECT_TRUE(changeAndDraw());
    EXPECT_EQ(app->frameIntervalMultiplier, 3) << "the frame after a rise holds whatever it reports";
    EXPECT_EQ(app->earlyFrameCount, 0);
}

TEST_F(FramePacingFlowTest, EarlyFramesLowerTheMultiplierStepByStep)
{
    install();
    platform().setFrameStatistics({-2, 0});
    ASSERT_TRUE(changeAndDraw());
    // The multiplier is set only after a presented frame, when the pipeline counts as animating; a
    // repaint without animation would put it back to 1.
    app->frameIntervalMultiplier = 2;
    int presented = 0;
    // Only presented frames are counted, since about half are skipped at multiplier 2. The bound
    // on frameCount ends the loop if frames stop being presented.
    while (presented < 4) {
        if (changeAndDraw())
            ++presented;
        ASSERT_LT(app->frameCount, 20u);
    }
    EXPECT_EQ(app->frameIntervalMultiplier, 1);
}

TEST_F(FramePacingFlowTest, RepaintWithoutAnimationResetsTheMultiplier)
{
    install();
    frame();
    // Nothing changed since the first frame, so this one presents nothing and the pipeline no
    // longer counts as animating when the next frame runs.
    frame();
    app->frameIntervalMultiplier = 4;
    frame();
    EXPECT_EQ(app->frameIntervalMultiplier, 1);
}

} // namespace
