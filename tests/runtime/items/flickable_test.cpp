// Flickable driven by touch samples in virtual time: dragging, the
// threshold, bounds, flicks with their velocity limit, gliding back into
// bounds and taking the gesture from a pressed child.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/items/flickable.h"
#include "tests/runtime/items/touchtestsupport.h"

namespace {

using namespace TouchTest;

constexpr std::uint8_t Pressed = TouchPoint::Pressed;
constexpr std::uint8_t Moved = TouchPoint::Moved;
constexpr std::uint8_t Released = TouchPoint::Released;

// A 300 x 400 flickable at the layer's origin over 300 x 2000 content.
class FlickableFixture : public TouchFixture
{
protected:
    void SetUp() override
    {
        TouchFixture::SetUp();
        flickable.width.setValue(300);
        flickable.height.setValue(400);
        flickable.contentItem.width.setValue(300);
        flickable.contentItem.height.setValue(2000);
        ItemBase::appendChild(&layer, &flickable);
        settle();
    }
    void TearDown() override
    {
        // A test may end in mid-flick, so both axes are stopped before the base fixture takes its
        // objects down.
        flickable.xAxis.stop(Animation::StopRequested);
        flickable.yAxis.stop(Animation::StopRequested);
        TouchFixture::TearDown();
    }

    void sample(int px, int py, std::uint8_t state, std::uint64_t time)
    {
        touch(px, py, state, time);
        // Keeps the virtual clock at the latest sample, so that animations run afterwards continue
        // from the moment of the touch.
        now = time;
        settle();
    }
    // Engine updates every 17 ms of virtual time until both axes rest.
    void runAnimations(int maxUpdates = 2000)
    {
        // Without this the first update would cover all the time since the application last ran
        // and could finish an animation in one step.
        app->lastUpdate = now;
        // The limit of 2000 updates is 34 seconds of virtual time. An animation that never ends
        // then fails the checks that follow instead of hanging the test.
        for (int i = 0; i < maxUpdates && (flickable.xAxis.running.value() || flickable.yAxis.running.value()); ++i) {
            now += 17;
            app->update(now);
            settle();
        }
    }
    void setContentY(int value)
    {
        flickable.contentY.setValue(value);
        settle();
    }

    Flickable flickable;
    std::uint64_t now = 0;
};

using FlickableTest = FlickableFixture;
using FlickableDeathTest = FlickableFixture;

TEST_F(FlickableTest, ChildrenGoIntoTheContentItem)
{
    TouchBox child(0, 0, 10, 10);
    // appendChild() on the flickable redirects the child to contentItem, so that moving this one
    // item scrolls all the children.
    ItemBase::appendChild(&flickable, &child);
    EXPECT_EQ(child.parentItem(), &flickable.contentItem);
    EXPECT_EQ(flickable.contentItem.parentItem(), &flickable);
    EXPECT_TRUE(child.testFlag(ItemBase::UnderTouchFilter));
    EXPECT_TRUE(flickable.testFlag(ItemBase::AcceptsTouch | ItemBase::FiltersChildTouch));
}

// The move to 290 takes the gesture and the one to 250 becomes the starting point, so neither
// scrolls. Only the last step counts: 250 - 200 = 50. The content item sits at the negated scroll
// position.
TEST_F(FlickableTest, DragMovesTheContentWithoutJumpingByTheThreshold)
{
    sample(150, 300, Pressed, 1000);
    sample(150, 290, Moved, 1016);
    // Past the threshold: the flickable takes the gesture, the content stays.
    EXPECT_EQ(screen.touchGrabber, &flickable);
    EXPECT_TRUE(flickable.testFlag(ItemBase::TouchGrabbed));
    EXPECT_EQ(flickable.contentY.value(), 0);
    sample(150, 250, Moved, 1032);
    EXPECT_EQ(flickable.contentY.value(), 0);
    sample(150, 200, Moved, 1048);
    EXPECT_EQ(flickable.contentY.value(), 50);
    EXPECT_EQ(flickable.contentItem.y.value(), -50);
    EXPECT_TRUE(flickable.movingVertically.value());
    EXPECT_FALSE(flickable.movingHorizontally.value());

    // Resting 150 ms before lifting: no flick, the content stays where it is.
    sample(150, 200, Released, 1200);
    runAnimations();
    EXPECT_EQ(flickable.contentY.value(), 50);
    EXPECT_FALSE(flickable.movingVertically.value());
    EXPECT_EQ(screen.touchGrabber, nullptr);
    EXPECT_FALSE(flickable.testFlag(ItemBase::TouchGrabbed));
}

// Moves of 3 and 4 pixels stay below the threshold however long they last, and 4 pixels sideways
// do not help either. At 294 the finger is 6 pixels from the press and the flickable takes over.
TEST_F(FlickableTest, MovesWithinTheThresholdLeaveTheGestureAlone)
{
    sample(150, 300, Pressed, 0);
    sample(150, 297, Moved, 50);
    sample(154, 296, Moved, 250);
    EXPECT_EQ(screen.touchGrabber, nullptr);
    EXPECT_FALSE(flickable.isGrabbing());
    EXPECT_EQ(flickable.contentY.value(), 0);
    sample(150, 294, Moved, 260);
    EXPECT_EQ(screen.touchGrabber, &flickable);
}

TEST_F(FlickableTest, ContentSmallerThanTheViewStaysAtZeroWithoutDragOverBounds)
{
    // Content of 200 in a view of 400 leaves 0 as the only valid position, and behaviour 0 allows
    // no dragging beyond it. As the gesture can't move anything, even 80 pixels of travel do not
    // make the flickable grab it.
    flickable.contentItem.height.setValue(200);
    flickable.boundsBehavior.setValue(0);
    settle();
    sample(150, 100, Pressed, 0);
    for (int i = 1; i <= 4; ++i)
        sample(150, 100 + 20 * i, Moved, 16 * i);
    EXPECT_EQ(flickable.contentY.value(), 0);
    EXPECT_EQ(screen.touchGrabber, nullptr);
    sample(150, 180, Released, 80);
    EXPECT_EQ(flickable.contentY.value(), 0);
}

TEST_F(FlickableTest, DraggingPastTheBoundGoesHalfWayAndGlidesBack)
{
    flickable.contentItem.height.setValue(200);
    settle();
    sample(150, 100, Pressed, 0);
    // The sample at 110 takes the gesture and the one at 120 sets the starting point, so the drag
    // is measured from 120.
    sample(150, 110, Moved, 16);
    sample(150, 120, Moved, 32);
    sample(150, 160, Moved, 48);
    // 40 pixels beyond the start, halved.
    EXPECT_EQ(flickable.contentY.value(), -20);
    // The finger rested for 252 ms, so there is no flick. The position is still out of bounds,
    // though, so the release starts the glide back, marked by FixupRunning.
    sample(150, 160, Released, 300);
    EXPECT_TRUE(flickable.yAxis.running.value());
    EXPECT_TRUE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FixupRunning));
    runAnimations();
    EXPECT_EQ(flickable.contentY.value(), 0);
    EXPECT_FALSE(flickable.yAxis.running.value());
    EXPECT_FALSE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FixupRunning));
}

// One gesture for the release test, an upward drag with even steps and a pause before the finger
// lifts.
struct ReleaseCase {
    const char *name;
    int step;             // pixels per sample, upwards
    std::uint64_t period; // ms between samples
    int samples;
    std::uint64_t rest; // ms between the last move and the release
    bool flicks;
};

class FlickableReleaseTest : public FlickableFixture, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(FlickableReleaseTest, FlicksOnlyWhenFastFarAndNotRested)
{
    const ReleaseCase &c = GetParam();
    // Valid positions run from 0 to 2000 - 400 = 1600, so 500 leaves room both ways and no glide
    // back into bounds can be mistaken for a flick.
    setContentY(500);
    std::uint64_t t = 0;
    int y = 300;
    sample(150, y, Pressed, t);
    for (int i = 0; i < c.samples; ++i) {
        t += c.period;
        y -= c.step;
        sample(150, y, Moved, t);
    }
    sample(150, y, Released, t + c.rest);
    EXPECT_EQ(flickable.yAxis.testAxisFlag(Flickable::AxisData::FlickRunning), c.flicks) << c.name;
    const int released = flickable.contentY.value();
    runAnimations();
    // After the release only a flick may move the content. Where none is expected, the position
    // has to stay exactly where the drag left it.
    EXPECT_EQ(flickable.contentY.value() > released, c.flicks) << c.name;
    EXPECT_FALSE(flickable.movingVertically.value()) << c.name;
}

// The failing cases each miss one condition. "slow" covers 30 pixels but at low speed, "short"
// runs at 600 px/s but not far enough, and "rested" equals "fast" except for a pause of 100 ms
// instead of 16.
INSTANTIATE_TEST_SUITE_P(Releases, FlickableReleaseTest,
                         ::testing::Values(ReleaseCase{"fast", 20, 16, 5, 16, true},
                                           // 60 px/s.
                                           ReleaseCase{"slow", 3, 50, 10, 50, false},
                                           // Fast, but only 12 pixels in all.
                                           ReleaseCase{"short", 6, 10, 2, 10, false},
                                           ReleaseCase{"rested", 20, 16, 5, 100, false}),
                         [](const auto &info) { return info.param.name; });

TEST_F(FlickableTest, FlickVelocityIsLimitedAndTravelFollowsTheDeceleration)
{
    // The content reaches to 20000 - 400 = 19600, so a flick of about 2000 pixels from 5000 can't
    // run into a bound and be cut short.
    flickable.contentItem.height.setValue(20000);
    setContentY(5000);
    // 70 pixels per 14 ms: 5000 px/s upwards.
    sample(150, 390, Pressed, 0);
    for (int i = 1; i <= 5; ++i)
        sample(150, 390 - 70 * i, Moved, 14 * i);
    const int released = flickable.contentY.value();
    sample(150, 40, Released, 80);
    ASSERT_TRUE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FlickRunning));
    // Velocity follows the finger, so an upward flick is negative although contentY grows. The
    // measured 5000 px/s are cut to 2500.
    EXPECT_DOUBLE_EQ(flickable.yAxis.velocity, -2500.0);
    // round(2500^2 / 3000) = 2083 pixels of travel.
    EXPECT_DOUBLE_EQ(flickable.yAxis.deceleration, 2500.0 * 2500.0 / (2 * 2083.0));
    runAnimations();
    const int travelled = flickable.contentY.value() - released;
    // Each written step is truncated, so a little less than the full travel.
    EXPECT_GT(travelled, 1900);
    EXPECT_LE(travelled, 2083);
    EXPECT_FALSE(flickable.movingVertically.value());
}

// Steps of 15 pixels in 10 ms give 1500 px/s towards the start, with 100 pixels or less left to
// scroll. The flick therefore has to run past 0 before it comes back.
TEST_F(FlickableTest, FlickTowardsTheStartOvershootsAndGlidesBack)
{
    setContentY(100);
    sample(150, 100, Pressed, 0);
    for (int i = 1; i <= 4; ++i)
        sample(150, 100 + 15 * i, Moved, 10 * i);
    sample(150, 160, Released, 50);
    ASSERT_TRUE(flickable.yAxis.running.value());
    bool passedStart = false;
    app->lastUpdate = now;
    // Steps the updates itself instead of calling runAnimations(), because the overshoot can only
    // be seen between updates.
    for (int i = 0; i < 2000 && flickable.yAxis.running.value(); ++i) {
        now += 17;
        app->update(now);
        settle();
        passedStart = passedStart || flickable.contentY.value() < 0;
    }
    EXPECT_TRUE(passedStart);
    EXPECT_EQ(flickable.contentY.value(), 0);
    EXPECT_FALSE(flickable.movingVertically.value());
}

// A finger put down during a flick must hold the content at once. The second update shows that the
// stopped axis no longer writes to the position.
TEST_F(FlickableTest, PressStopsARunningFlick)
{
    setContentY(1000);
    sample(150, 300, Pressed, 0);
    for (int i = 1; i <= 5; ++i)
        sample(150, 300 - 20 * i, Moved, 16 * i);
    sample(150, 200, Released, 96);
    ASSERT_TRUE(flickable.yAxis.running.value());
    app->lastUpdate = now;
    // One update is enough to have the flick under way. now itself is not moved here; the next
    // sample() sets it.
    app->update(now + 17);
    settle();
    sample(150, 200, Pressed, now + 20);
    EXPECT_FALSE(flickable.yAxis.running.value());
    const int held = flickable.contentY.value();
    app->update(now + 17);
    settle();
    EXPECT_EQ(flickable.contentY.value(), held);
    EXPECT_FALSE(flickable.movingVertically.value());
}

// The drag ends 80 pixels past its starting point, so the content is at -40 when the glide begins.
// Pressing stops it partway, still below 0, and nothing else would bring it back, so the release
// must start the glide again.
TEST_F(FlickableTest, PressStopsAGlideBackAndTheReleaseRestartsIt)
{
    setContentY(0);
    sample(150, 100, Pressed, 0);
    sample(150, 110, Moved, 16);
    sample(150, 120, Moved, 32);
    sample(150, 200, Moved, 48);
    sample(150, 200, Released, 300);
    ASSERT_TRUE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FixupRunning));
    app->lastUpdate = now;
    app->update(now + 17);
    settle();
    sample(150, 200, Pressed, now + 20);
    EXPECT_FALSE(flickable.yAxis.running.value());
    const int held = flickable.contentY.value();
    EXPECT_LT(held, 0);
    app->update(now + 17);
    settle();
    EXPECT_EQ(flickable.contentY.value(), held);
    sample(150, 200, Released, now + 200);
    runAnimations();
    EXPECT_EQ(flickable.contentY.value(), 0);
}

TEST_F(FlickableTest, ContentShrinkingUnderAGlideEndsItAtTheNewEnd)
{
    struct Case {
        const char *name;
        int dragBy;     // upward drag before the release: 0 is a tap at the end
        int newContent; // the content height set right after the release
        int endY;
    };
    // The end position is the content height less the view's 400, and not below 0: 1940 gives 1540
    // and 300 gives 0. Longer content leaves the position alone, so 2060 stays at 1600 and does
    // not move on to 1660.
    const Case cases[] = {
        {"tap at the end, one row less", 0, 1940, 1540},
        {"tap at the end, shorter than the view", 0, 300, 0},
        {"dragged past the end, one row less", 100, 1940, 1540},
        {"tap at the end, one row more", 0, 2060, 1600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flickable.contentItem.height.setValue(2000);
        setContentY(1600);
        // The cases share one clock, so times are relative to now, which each sample() moves on.
        // The 1000 ms keep this press apart from the previous case.
        sample(150, 300, Pressed, now + 1000);
        if (c.dragBy) {
            sample(150, 290, Moved, now + 16);
            sample(150, 290 - c.dragBy, Moved, now + 16);
            sample(150, 290 - c.dragBy, Moved, now + 200); // rested: no flick
        }
        // The release glides towards the end as it was (where a tap leaves the
        // list); the content changes in the same event.
        touch(150, 290 - c.dragBy, Released, now + 16);
        // sample() would have settled between the release and this change, which is why the
        // release above calls touch() directly.
        flickable.contentItem.height.setValue(c.newContent);
        settle();
        runAnimations();
        EXPECT_EQ(flickable.contentY.value(), c.endY);
        EXPECT_FALSE(flickable.yAxis.running.value());
    }
}

TEST_F(FlickableTest, ContentShrinkingUnderAFlickEndsItInsideTheNewBounds)
{
    // Behaviours 1 and 3 run the same flick without and with the overshoot bit. Both must end at
    // the new limit.
    for (const int overshoot : {0, 2}) {
        SCOPED_TRACE(overshoot);
        flickable.boundsBehavior.setValue(1 | overshoot);
        flickable.contentItem.height.setValue(2000);
        setContentY(900);
        sample(150, 300, Pressed, now + 1000);
        for (int i = 1; i <= 5; ++i)
            sample(150, 300 - 20 * i, Moved, now + 16);
        sample(150, 200, Released, now + 16);
        ASSERT_TRUE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FlickRunning));
        app->lastUpdate = now;
        // Ten updates, or 170 ms, carry the content beyond 1000 while the flick is still running.
        // The new height only allows 1200 - 400 = 800, so the bound is suddenly behind the moving
        // content.
        for (int i = 0; i < 10; ++i) {
            now += 17;
            app->update(now);
            settle();
        }
        ASSERT_TRUE(flickable.yAxis.testAxisFlag(Flickable::AxisData::FlickRunning));
        ASSERT_GT(flickable.contentY.value(), 1000);
        flickable.contentItem.height.setValue(1200);
        settle();
        runAnimations();
        EXPECT_EQ(flickable.contentY.value(), 800);
    }
}

// The button receives the press and even holds the grab, yet the flickable sees the moves of its
// children first. At 94, 6 pixels from the press, it takes the gesture and the button gets a
// Cancel.
TEST_F(FlickableTest, ButtonGetsThePressUntilTheFingerMovesSixPixels)
{
    TouchBox button(50, 50, 100, 100);
    ItemBase::appendChild(&flickable, &button);
    settle();
    sample(100, 100, Pressed, 0);
    EXPECT_EQ(button.types, std::vector<int>{TouchEvent::Begin});
    Oru::Private::Application::grabTouch(&button);

    sample(100, 94, Moved, 16);
    EXPECT_EQ(button.types, (std::vector<int>{TouchEvent::Begin, TouchEvent::Cancel}));
    EXPECT_EQ(screen.touchGrabber, &flickable);
    sample(100, 80, Moved, 32);
    // As in a direct drag, the sample at 80 is the starting point, so the one at 60 scrolls by 20.
    sample(100, 60, Moved, 48);
    EXPECT_EQ(flickable.contentY.value(), 20);
    sample(100, 60, Released, 200);
    // After the Cancel the button must hear nothing more, not even the release.
    EXPECT_EQ(button.types.size(), 2u);
    EXPECT_EQ(screen.touchGrabber, nullptr);
}

TEST_F(FlickableTest, ChildHoldingItsOwnGrabKeepsTheGesture)
{
    TouchBox slider(50, 50, 100, 100);
    ItemBase::appendChild(&flickable, &slider);
    settle();
    sample(100, 100, Pressed, 0);
    Oru::Private::Application::grabTouch(&slider);
    // This flag makes the difference to the button test: a child that only holds the grab can lose
    // it, but one marked TouchGrabbed keeps it even when the finger moves 80 pixels.
    slider.setFlag(ItemBase::TouchGrabbed);
    sample(100, 60, Moved, 16);
    sample(100, 20, Moved, 32);
    EXPECT_EQ(screen.touchGrabber, &slider);
    EXPECT_EQ(flickable.contentY.value(), 0);
    EXPECT_FALSE(flickable.isPressed());
    slider.clearFlag(ItemBase::TouchGrabbed);
}

// A disabled child is passed over, so the flickable itself is the target and holds the grab from
// the press on. The usual threshold still applies before anything scrolls: 90 and 80 leave the
// content at 0.
TEST_F(FlickableTest, PressOnADisabledChildGoesToTheFlickable)
{
    TouchBox child(50, 50, 100, 100);
    ItemBase::appendChild(&flickable, &child);
    child.enabled.setValue(false);
    settle();
    sample(100, 100, Pressed, 0);
    EXPECT_TRUE(child.types.empty());
    EXPECT_EQ(screen.touchGrabber, &flickable);
    sample(100, 90, Moved, 16);
    sample(100, 80, Moved, 32);
    sample(100, 60, Moved, 48);
    EXPECT_EQ(flickable.contentY.value(), 20);
    EXPECT_TRUE(child.types.empty());
}

// The drag of 200 pixels is far beyond the threshold, so only the interactive property can keep
// the content still.
TEST_F(FlickableTest, NonInteractiveFlickableIgnoresTouch)
{
    flickable.interactive.setValue(false);
    sample(150, 300, Pressed, 0);
    sample(150, 200, Moved, 16);
    sample(150, 100, Moved, 300);
    EXPECT_EQ(flickable.contentY.value(), 0);
    EXPECT_FALSE(flickable.isPressed());
}

TEST_F(FlickableTest, DirectionDecidesWhichAxesFlick)
{
    struct Case {
        int direction;
        int contentWidth;
        bool x;
        bool y;
    };
    // The view is 300 x 400 and the content 2000 high, so y always has something to scroll, and x
    // only with the width of 600. An explicit direction wins over the sizes: HorizontalFlick
    // allows x at 300, and VerticalFlick forbids it at 600.
    const Case cases[] = {
        {0, 300, false, true},
        {0, 600, true, true},
        {Flickable::HorizontalFlick, 300, true, false},
        {Flickable::VerticalFlick, 600, false, true},
        {Flickable::FlickIfNeeded, 600, true, true},
        {Flickable::FlickIfNeeded, 200, false, true},
    };
    for (const Case &c : cases) {
        flickable.flickableDirection.setValue(c.direction);
        flickable.contentItem.width.setValue(c.contentWidth);
        EXPECT_EQ(flickable.xflick(), c.x) << c.direction << " " << c.contentWidth;
        EXPECT_EQ(flickable.yflick(), c.y) << c.direction << " " << c.contentWidth;
    }
}

TEST_F(FlickableTest, VisibleAreaFollowsSizeAndPosition)
{
    flickable.contentItem.width.setValue(600);
    flickable.contentX.setValue(150);
    settle();
    // Ratios are view size over content size, 300 / 600 and 400 / 2000, and the position is
    // contentX over the content width, 150 / 600.
    EXPECT_DOUBLE_EQ(flickable.visibleAreaWidthRatio.value(), 0.5);
    EXPECT_DOUBLE_EQ(flickable.visibleAreaXPosition.value(), 0.25);
    EXPECT_DOUBLE_EQ(flickable.visibleAreaHeightRatio.value(), 0.2);

    // Shrinking content pulls the position back into bounds at once.
    setContentY(1000);
    // The last valid position becomes 500 - 400 = 100. No animation is involved, so the new
    // position holds without any engine update.
    flickable.contentItem.height.setValue(500);
    settle();
    EXPECT_EQ(flickable.contentY.value(), 100);
    EXPECT_EQ(flickable.contentItem.y.value(), -100);

    // Moving the content item moves the scroll position.
    flickable.contentItem.x.setValue(-40);
    settle();
    EXPECT_EQ(flickable.contentX.value(), 40);
}

TEST_F(FlickableDeathTest, TooManyVelocitySamplesAreFatal)
{
    // The broken value is set in the test's own process and only the call runs in the child. It
    // therefore has to be put back to 0 before the next check and before TearDown.
    flickable.yAxis.sampleCount = 5;
    EXPECT_DEATH(flickable.yAxis.updateVelocity(), ":19, line: 282,");
    flickable.yAxis.sampleCount = 0;
    flickable.yAxis.nextSample = 4;
    EXPECT_DEATH(flickable.yAxis.drag(0, 10, 0, true), ":19, line: 282,");
    flickable.yAxis.nextSample = 0;
}

} // namespace
