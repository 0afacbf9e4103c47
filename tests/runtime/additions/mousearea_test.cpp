// MouseArea driven by touch samples through handleTouchEvent, with the
// press-and-hold timer run on the test platform's virtual clock.
#include "demos/runtime-additions/mousearea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/rawtimer.h"
#include "tests/runtime/items/touchtestsupport.h"

namespace {

using namespace TouchTest;
using Oru::Private::Slot;
using Oru::Private::Builtins::MouseEvent;
using Log = std::vector<std::string>;

// Records every signal of one MouseArea as "name x,y" (with " held" when
// the event says the press was held).
class Recorder
{
public:
    // pressAndHold is left out on purpose, because whether it has a handler changes what the area
    // does. Connecting in the body works since the slot members exist by then.
    explicit Recorder(MouseArea &area) : m_area(area)
    {
        area.pressedSignal.connect(m_pressed);
        area.positionChanged.connect(m_moved);
        area.released.connect(m_released);
        area.clicked.connect(m_clicked);
        area.canceled.connect(m_canceled);
    }

    void connectHold() { m_area.pressAndHold.connect(m_hold); }

    Log log;
    bool refusePress = false;

private:
    void record(const char *name, MouseEvent *event)
    {
        // Positions are cut to whole numbers for the log, which keeps the expected strings short.
        std::string line = std::string(name) + " " + std::to_string(static_cast<int>(event->x.value())) + "," +
                           std::to_string(static_cast<int>(event->y.value()));
        if (event->wasHeld.value())
            line += " held";
        if (!event->accepted.value())
            line += " unaccepted";
        log.push_back(line);
    }

    static void onPressed(Recorder *self, MouseEvent *event)
    {
        // Must come before record(), so that the log entry already shows the refusal.
        if (self->refusePress)
            event->accepted.setValue(false);
        self->record("pressed", event);
    }
    static void onMoved(Recorder *self, MouseEvent *event) { self->record("moved", event); }
    static void onReleased(Recorder *self, MouseEvent *event) { self->record("released", event); }
    static void onClicked(Recorder *self, MouseEvent *event) { self->record("clicked", event); }
    static void onHold(Recorder *self, MouseEvent *event) { self->record("hold", event); }
    // Cancel carries no event, so its entry has no position.
    static void onCanceled(Recorder *self) { self->log.push_back("canceled"); }

    MouseArea &m_area;
    // The slots hold a pointer to this recorder, so it has to stay at one address while connected.
    Slot<Recorder, void(MouseEvent *)> m_pressed{this, &Recorder::onPressed};
    Slot<Recorder, void(MouseEvent *)> m_moved{this, &Recorder::onMoved};
    Slot<Recorder, void(MouseEvent *)> m_released{this, &Recorder::onReleased};
    Slot<Recorder, void(MouseEvent *)> m_clicked{this, &Recorder::onClicked};
    Slot<Recorder, void(MouseEvent *)> m_hold{this, &Recorder::onHold};
    Slot<Recorder, void()> m_canceled{this, &Recorder::onCanceled};
};

// A 100 x 50 MouseArea at (20, 30) in the layer.
class MouseAreaTest : public TouchFixture
{
protected:
    void SetUp() override
    {
        TouchFixture::SetUp();
        wireWithoutDrawing();
        area.x.setValue(20);
        area.y.setValue(30);
        area.width.setValue(100);
        area.height.setValue(50);
        // Virtual and called from SetUp(), not from a constructor, so the derived fixtures'
        // versions and their extra items are in place when it runs.
        placeArea();
        settle();
    }
    void TearDown() override
    {
        TouchFixture::TearDown();
        Oru::Private::uninstallRuntime();
    }

    // Puts the area into the tree; fixtures with other trees replace it.
    virtual void placeArea() { ItemBase::appendChild(&layer, &area); }

    // A sample at time t (screen coordinates), with the change events it
    // caused settled as the engine's next update would.
    void sample(int px, int py, std::uint8_t state, std::uint64_t t)
    {
        // The platform clock is moved before the touch, so a timer started by the press counts
        // from t.
        Oru::Testing::TestPlatform::instance().setTimestamp(t);
        touch(px, py, state, t);
        settle();
    }
    // The engine loop reaching time t: due timers fire.
    static void runTo(std::uint64_t t)
    {
        Oru::Testing::TestPlatform::instance().setTimestamp(t);
        // Timers fire here. sample() advances the clock without calling this, so a hold that falls
        // due stays pending until runTo().
        Oru::PlatformInterface::updateEngine(t);
        settle();
    }

    // The recorder takes the area's address, so the area is declared first and destroyed last.
    MouseArea area;
    Recorder recorder{area};
};

TEST_F(MouseAreaTest, DefaultsAndConstruction)
{
    EXPECT_TRUE(area.testFlag(ItemBase::AcceptsTouch));
    EXPECT_FALSE(area.pressed.value());
    EXPECT_EQ(area.pressAndHoldInterval.value(), 800);
    EXPECT_EQ(area.mouseX.value(), 0.0);
    EXPECT_EQ(area.mouseY.value(), 0.0);
    EXPECT_FALSE(area.held);
}

TEST_F(MouseAreaTest, TapInsideGrabsThenReleasesAndClicks)
{
    // Screen (25, 35) minus the area's position (20, 30) gives the local point (5, 5) seen in the
    // log.
    sample(25, 35, TouchPoint::Pressed, 0);
    EXPECT_TRUE(area.pressed.value());
    EXPECT_EQ(screen.touchGrabber, &area);
    // The timer runs even though this test has no hold handler. What happens when it is due is
    // decided later.
    EXPECT_TRUE(area.longPressTimer.running.value());
    EXPECT_EQ(area.mouseX.value(), 5.0);
    EXPECT_EQ(area.mouseY.value(), 5.0);

    sample(25, 35, TouchPoint::Released, 100);
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "released 5,5", "clicked 5,5"}));
    EXPECT_FALSE(area.pressed.value());
    EXPECT_EQ(screen.touchGrabber, nullptr);
    EXPECT_FALSE(area.longPressTimer.running.value());
    // The release must also take the timer off the global list, not just clear its running
    // property.
    EXPECT_EQ(Oru::Private::RawTimer::activeTimerList, nullptr);
}

TEST_F(MouseAreaTest, MovesReportPositionOnlyWhenThePointChanged)
{
    sample(25, 35, TouchPoint::Pressed, 0);
    sample(30, 40, TouchPoint::Moved, 10);
    sample(30, 40, TouchPoint::Moved, 20);
    // Dragging far outside keeps the grab and keeps reporting.
    sample(300, 500, TouchPoint::Moved, 30);
    // The release is at a new point, so a move to (40, 10) is reported before the release itself.
    // The second sample at (30, 40) repeats the point and logs nothing.
    sample(60, 40, TouchPoint::Released, 40);
    EXPECT_EQ(recorder.log,
              (Log{"pressed 5,5", "moved 10,10", "moved 280,470", "moved 40,10", "released 40,10", "clicked 40,10"}));
    EXPECT_EQ(area.mouseX.value(), 40.0);
    EXPECT_EQ(area.mouseY.value(), 10.0);
}

TEST_F(MouseAreaTest, ReleaseClicksOnlyInsideTheItem)
{
    struct Case {
        int x, y;
        bool clicks;
    };
    // The area covers screen pixels 20..119 x 30..79.
    const Case cases[] = {
        {20, 30, true}, {119, 79, true}, {120, 50, false}, {50, 80, false}, {19, 50, false}, {50, 29, false},
    };
    std::uint64_t t = 0;
    for (const Case &c : cases) {
        recorder.log.clear();
        sample(50, 50, TouchPoint::Pressed, t += 10);
        sample(c.x, c.y, TouchPoint::Released, t += 10);
        // No case releases at the press point (50, 50), so a move is logged in between and the
        // release is entry 2. A click, if there is one, comes after it. Calling rfind with
        // position 0 tests for a prefix.
        ASSERT_GE(recorder.log.size(), 3u);
        EXPECT_EQ(recorder.log[2].rfind("released", 0), 0u) << c.x << "," << c.y;
        const bool clicked = recorder.log.back().rfind("clicked", 0) == 0;
        EXPECT_EQ(clicked, c.clicks) << c.x << "," << c.y;
        // The grab ends with the release, even when the finger is outside and there is no click.
        EXPECT_EQ(screen.touchGrabber, nullptr);
    }
}

// A touch box covering the screen below the area.
class MouseAreaOverItemTest : public MouseAreaTest
{
protected:
    void placeArea() override
    {
        // Appended first, so the area lies above it and is asked first about a touch.
        ItemBase::appendChild(&layer, &below);
        ItemBase::appendChild(&layer, &area);
    }
    TouchBox below{0, 0, 540, 960};
};

TEST_F(MouseAreaOverItemTest, RefusedPressLeavesTheTouchToItemsBelow)
{
    recorder.refusePress = true;
    sample(25, 35, TouchPoint::Pressed, 0);
    EXPECT_EQ(recorder.log, Log{"pressed 5,5 unaccepted"});
    EXPECT_FALSE(area.pressed.value());
    EXPECT_FALSE(area.longPressTimer.running.value());
    EXPECT_EQ(screen.touchGrabber, nullptr);
    // The refused press continues to the next item as an ordinary Begin, as if the area were not
    // there.
    EXPECT_EQ(below.types, std::vector<int>{TouchEvent::Begin});

    // The rest of the gesture is not the area's.
    sample(25, 35, TouchPoint::Released, 10);
    // Still the one press entry: without the grab, the release is not delivered to the area,
    // although it happens inside it.
    EXPECT_EQ(recorder.log.size(), 1u);
}

TEST_F(MouseAreaOverItemTest, AcceptedPressKeepsTheTouchFromItemsBelow)
{
    sample(25, 35, TouchPoint::Pressed, 0);
    sample(25, 35, TouchPoint::Released, 10);
    EXPECT_TRUE(below.types.empty());
}

TEST_F(MouseAreaTest, HoldWithAHandlerReplacesTheClick)
{
    recorder.connectHold();
    sample(25, 35, TouchPoint::Pressed, 1000);
    // The press at 1000 plus the default 800 is due at 1800. One millisecond earlier nothing may
    // happen.
    runTo(1799);
    EXPECT_FALSE(area.held);
    runTo(1800);
    EXPECT_TRUE(area.held);
    sample(25, 35, TouchPoint::Released, 1900);
    // A handled hold uses up the gesture: the release carries the held mark and no click follows.
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "hold 5,5", "released 5,5 held"}));

    // The next press starts afresh.
    recorder.log.clear();
    sample(26, 35, TouchPoint::Pressed, 2000);
    sample(26, 35, TouchPoint::Released, 2100);
    EXPECT_EQ(recorder.log, (Log{"pressed 6,5", "released 6,5", "clicked 6,5"}));
    // The held state belongs to one gesture. If it stayed set, this second tap would lose its
    // click.
    EXPECT_FALSE(area.held);
}

TEST_F(MouseAreaTest, HoldWithoutAHandlerStillClicks)
{
    sample(25, 35, TouchPoint::Pressed, 0);
    runTo(2000);
    // When the timer expires without a handler, held stays false, and that is what keeps the click
    // at release.
    EXPECT_FALSE(area.held);
    sample(25, 35, TouchPoint::Released, 2100);
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "released 5,5", "clicked 5,5"}));
}

TEST_F(MouseAreaTest, HoldFollowsTheIntervalAndNeedsTheFingerInside)
{
    recorder.connectHold();
    area.pressAndHoldInterval.setValue(300);
    sample(25, 35, TouchPoint::Pressed, 0);
    runTo(299);
    EXPECT_FALSE(area.held);
    runTo(300);
    EXPECT_EQ(recorder.log.back(), "hold 5,5");
    // Ends the held gesture, so the second part starts with a fresh press.
    sample(25, 35, TouchPoint::Released, 400);

    // A finger dragged outside does not hold.
    recorder.log.clear();
    sample(25, 35, TouchPoint::Pressed, 1000);
    // Local x is 200 - 20 = 180, outside the width of 100, when the timer is due at 1000 + 300 =
    // 1300. Coming back before the release still gives a click, since the press was not held.
    sample(200, 35, TouchPoint::Moved, 1100);
    runTo(1400);
    EXPECT_FALSE(area.held);
    sample(25, 35, TouchPoint::Released, 1500);
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "moved 180,5", "moved 5,5", "released 5,5", "clicked 5,5"}));
}

TEST_F(MouseAreaTest, ReleaseBeforeTheIntervalStopsTheTimer)
{
    recorder.connectHold();
    sample(25, 35, TouchPoint::Pressed, 0);
    sample(25, 35, TouchPoint::Released, 500);
    // Well past the 800 at which the hold was due, to show that the stopped timer does not fire
    // later.
    runTo(5000);
    EXPECT_FALSE(area.held);
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "released 5,5", "clicked 5,5"}));
}

// The area inside a parent that filters its children's touch.
class FilteredMouseAreaTest : public MouseAreaTest
{
protected:
    void placeArea() override
    {
        // The filter lies at the layer's origin, so the area keeps its screen position and the
        // same local points apply.
        ItemBase::appendChild(&layer, &filter);
        ItemBase::appendChild(&filter, &area);
    }
    TouchFilter filter{0, 0, 540, 960};
};

TEST_F(FilteredMouseAreaTest, AFilteringParentTakingTheGestureCancels)
{
    recorder.connectHold();
    // The filter lets the press through and takes the gesture at the first move, when the area
    // already holds the grab.
    filter.stealOn = TouchEvent::Update;

    sample(25, 35, TouchPoint::Pressed, 0);
    EXPECT_EQ(screen.touchGrabber, &area);
    sample(60, 35, TouchPoint::Moved, 10);
    // The cancel moves the position without a positionChanged.
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "canceled"}));
    EXPECT_EQ(area.mouseX.value(), 40.0);
    EXPECT_FALSE(area.pressed.value());
    EXPECT_FALSE(area.longPressTimer.running.value());
    // The hold would have been due at 800. The cancel has to stop the timer, or a hold would
    // follow a gesture the area has lost.
    runTo(2000);
    EXPECT_FALSE(area.held);
    EXPECT_EQ(recorder.log.size(), 2u);
}

TEST_F(MouseAreaTest, APressRightAfterAReleaseRestartsTheHoldTimer)
{
    recorder.connectHold();
    sample(25, 35, TouchPoint::Pressed, 0);
    runTo(700);
    // Release and press again within one update: no change events in between.
    Oru::Testing::TestPlatform::instance().setTimestamp(750);
    // touch() is used instead of sample() because sample() settles. Here the timer's running
    // property goes off and on again with no change event in between, so the restart cannot depend
    // on one.
    touch(25, 35, TouchPoint::Released, 750);
    touch(25, 35, TouchPoint::Pressed, 750);
    settle();
    // The first press was due at 800 and the second is due at 750 + 800 = 1550. A hold by 1000
    // would mean that the old start time was still in use.
    runTo(1000);
    EXPECT_FALSE(area.held);
    runTo(1550);
    EXPECT_TRUE(area.held);
}

TEST_F(MouseAreaTest, DisabledOrHiddenAreaGetsNoPressButKeepsAGestureItHolds)
{
    area.enabled.setValue(false);
    settle();
    sample(25, 35, TouchPoint::Pressed, 0);
    sample(25, 35, TouchPoint::Released, 10);
    area.enabled.setValue(true);
    area.visible.setValue(false);
    settle();
    sample(25, 35, TouchPoint::Pressed, 20);
    sample(25, 35, TouchPoint::Released, 30);
    EXPECT_TRUE(recorder.log.empty());

    area.visible.setValue(true);
    settle();
    sample(25, 35, TouchPoint::Pressed, 40);
    // Disabled in the middle of a gesture. The grab decides where the release goes, so the press
    // still ends with a release and a click.
    area.enabled.setValue(false);
    settle();
    sample(25, 35, TouchPoint::Released, 50);
    EXPECT_EQ(recorder.log, (Log{"pressed 5,5", "released 5,5", "clicked 5,5"}));
}

TEST_F(MouseAreaTest, DestroyedWhilePressedGivesUpGrabAndTimer)
{
    {
        MouseArea doomed;
        doomed.x.setValue(200);
        doomed.width.setValue(50);
        doomed.height.setValue(50);
        ItemBase::appendChild(&layer, &doomed);
        settle();
        // (210, 10) lies inside this item and outside the fixture's own area, so the grab is the
        // doomed item's.
        sample(210, 10, TouchPoint::Pressed, 0);
        EXPECT_EQ(screen.touchGrabber, &doomed);
    }
    // The screen keeps a plain pointer to the grabber, so the destructor must clear it before the
    // next touch uses it.
    EXPECT_EQ(screen.touchGrabber, nullptr);
    EXPECT_EQ(Oru::Private::RawTimer::activeTimerList, nullptr);
    // Passes the time at which the hold was due. A timer still registered would now call into the
    // destroyed item.
    runTo(2000);
}

} // namespace
