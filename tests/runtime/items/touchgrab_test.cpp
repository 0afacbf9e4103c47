// The touch grab of a screen and filtering parents: grabbers receive every
// sample first, a filter steals the grab with a cancel to the old grabber,
// and grabbing outside a screen is fatal.
#include <gtest/gtest.h>

#include "tests/runtime/items/touchtestsupport.h"

namespace {

using namespace TouchTest;

using Types = std::vector<int>;
constexpr int Begin = TouchEvent::Begin;
constexpr int End = TouchEvent::End;
constexpr int Cancel = TouchEvent::Cancel;
constexpr int Update = TouchEvent::Update;

using TouchGrabTest = TouchFixture;
using TouchGrabDeathTest = TouchFixture;

TEST_F(TouchGrabTest, OnlyTheFirstGrabberHoldsTheScreen)
{
    TouchBox first(0, 0, 10, 10);
    TouchBox second(20, 0, 10, 10);
    ItemBase::appendChild(&layer, &first);
    ItemBase::appendChild(&layer, &second);

    // The grabs are made directly, without a touch. The second call must change nothing: it
    // neither replaces the holder nor fails.
    Oru::Private::Application::grabTouch(&first);
    Oru::Private::Application::grabTouch(&second);
    EXPECT_EQ(screen.touchGrabber, &first);
    EXPECT_TRUE(Oru::Private::Application::isTouchGrabber(&first));
    EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&second));

    // Only the grabber can let go.
    Oru::Private::Application::ungrabTouch(&second);
    EXPECT_EQ(screen.touchGrabber, &first);
    Oru::Private::Application::ungrabTouch(&first);
    EXPECT_EQ(screen.touchGrabber, nullptr);
    // Once the holder has let go, the item that was turned away before can grab, so the earlier
    // refusal leaves nothing behind.
    Oru::Private::Application::grabTouch(&second);
    EXPECT_TRUE(Oru::Private::Application::isTouchGrabber(&second));
}

TEST_F(TouchGrabTest, GrabberReceivesSamplesAnywhereEvenWhenDisabledOrHidden)
{
    // The samples at (150, 150) lie outside the grabber and inside the other box, so an ordinary
    // hit test would pick the other one.
    TouchBox grabber(0, 0, 10, 10);
    TouchBox other(100, 100, 100, 100);
    ItemBase::appendChild(&layer, &grabber);
    ItemBase::appendChild(&layer, &other);
    Oru::Private::Application::grabTouch(&grabber);
    // The grab is taken first and the item is switched off afterwards. Neither change may end a
    // grab that is already held.
    grabber.enabled.setValue(false);
    grabber.visible.setValue(false);
    settle();

    touch(150, 150, TouchPoint::Moved);
    touch(150, 150, TouchPoint::Released);
    EXPECT_EQ(grabber.types, (Types{Update, End}));
    EXPECT_TRUE(other.types.empty());
    // The local point is not limited to the item's 10 x 10 area. A grabber has to cope with
    // coordinates far outside its own size.
    EXPECT_EQ(grabber.local[0], PointF(150.f, 150.f));

    // A grabber that refuses passes the event on to the tree.
    grabber.acceptEvents = false;
    touch(150, 150);
    EXPECT_EQ(other.types, Types{Begin});
}

TEST_F(TouchGrabTest, ItemOutsideAnyScreenAsksTheLastScreen)
{
    // The second screen is appended after the fixture's screen, so it is the last one. An item
    // without a parent belongs to neither, and the answer follows the grabber of the last screen
    // alone: a grab noted on the first screen does not count.
    Screen second;
    ItemBase::appendChild(&root, &second);
    TouchBox loose;
    EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&loose));
    second.touchGrabber = &loose;
    EXPECT_TRUE(Oru::Private::Application::isTouchGrabber(&loose));
    screen.touchGrabber = &loose;
    second.touchGrabber = nullptr;
    EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&loose));
    // The pointer was set by hand, so it is taken back by hand before loose goes out of scope. The
    // fixture's screen outlives it.
    screen.touchGrabber = nullptr;
}

TEST_F(TouchGrabDeathTest, GrabbingOutsideAScreenIsFatal)
{
    TouchBox loose;
    // The two patterns differ only in the line number, which tells the check for grabbing from the
    // one for letting go. Each statement dies in a child process, so the test itself goes on.
    EXPECT_DEATH(Oru::Private::Application::grabTouch(&loose), ":12, line: 1410,");
    EXPECT_DEATH(Oru::Private::Application::ungrabTouch(&loose), ":12, line: 1419,");
}

// A button inside a filtering parent (a flickable, say).
class FilterFixture : public TouchFixture
{
protected:
    // The button is attached before the filter joins the layer. The opposite order, adding a child
    // to a filter already in the tree, has its own test below.
    void SetUp() override
    {
        TouchFixture::SetUp();
        ItemBase::appendChild(&filter, &button);
        ItemBase::appendChild(&layer, &filter);
    }
    TouchFilter filter{0, 0, 300, 300};
    // On screen the button covers 50 to 150 inside a filter that covers 0 to 300, so (60, 60) and
    // (80, 80) hit both.
    TouchBox button{50, 50, 100, 100};
};

using TouchFilterTest = FilterFixture;

TEST_F(TouchFilterTest, FilterStealsTheTouchFromThePressedButton)
{
    // With Update chosen, the press passes the filter untouched and the first move is taken.
    filter.stealOn = Update;
    touch(60, 60);
    // The button grabs on press, as buttons do.
    Oru::Private::Application::grabTouch(&button);
    EXPECT_EQ(button.types, Types{Begin});
    EXPECT_EQ(filter.filtered, Types{Begin});
    EXPECT_EQ(filter.filteredChildren, std::vector<ItemBase *>{&button});

    touch(80, 80, TouchPoint::Moved);
    // The button gets Cancel in place of the Update, not in addition to it.
    EXPECT_EQ(button.types, (Types{Begin, Cancel}));
    EXPECT_EQ(screen.touchGrabber, &filter);

    // From now on the filter receives the samples as grabber.
    touch(90, 90, TouchPoint::Moved);
    touch(90, 90, TouchPoint::Released);
    // types holds only what reached the filter's own touchEvent(). The stolen move is missing
    // because it came through childTouchEventFilter() and is recorded in filtered.
    EXPECT_EQ(filter.types, (Types{Update, End}));
    EXPECT_EQ(button.types, (Types{Begin, Cancel}));
}

TEST_F(TouchFilterTest, FilterTakesAPressWithoutGrabber)
{
    filter.stealOn = Begin;
    touch(60, 60);
    // The filter is asked before the child, so a press it takes never reaches the button.
    EXPECT_TRUE(button.types.empty());
    EXPECT_EQ(screen.touchGrabber, &filter);
    // No cancel for an item that never had the grab.
    EXPECT_TRUE(filter.types.empty());
}

TEST_F(TouchFilterTest, ItemHoldingItsOwnGrabKeepsIt)
{
    filter.stealOn = Update;
    touch(60, 60);
    Oru::Private::Application::grabTouch(&button);
    // The flag is what makes the difference to the stealing test above, which otherwise runs the
    // same steps and loses the grab to the filter.
    button.setFlag(ItemBase::TouchGrabbed);

    touch(80, 80, TouchPoint::Moved);
    EXPECT_EQ(screen.touchGrabber, &button);
    // Keeping the grab does not mean receiving the sample: the button sees neither a Cancel nor an
    // Update for this move.
    EXPECT_EQ(button.types, Types{Begin});
    button.clearFlag(ItemBase::TouchGrabbed);
}

TEST_F(TouchFilterTest, FilterThatLetsGoLeavesTheButtonInCharge)
{
    // stealOn stays 0, which matches none of the three event types sent here, so the filter
    // watches and never takes.
    touch(60, 60);
    Oru::Private::Application::grabTouch(&button);
    // (500, 500) is outside both items. The samples still arrive through the grab, and the filter
    // is asked about them as the parent of the grabber.
    touch(500, 500, TouchPoint::Moved);
    touch(500, 500, TouchPoint::Released);
    EXPECT_EQ(button.types, (Types{Begin, Update, End}));
    EXPECT_EQ(filter.filtered, (Types{Begin, Update, End}));
    // A release does not end the grab by itself. The holder has to call ungrabTouch().
    EXPECT_EQ(screen.touchGrabber, &button);
}

TEST_F(TouchFilterTest, ItemsAddedBelowAFilterAreFiltered)
{
    TouchBox late(200, 200, 50, 50);
    ItemBase::appendChild(&filter, &late);
    filter.stealOn = Begin;
    touch(210, 210);
    EXPECT_TRUE(late.types.empty());
    EXPECT_EQ(filter.filteredChildren, std::vector<ItemBase *>{&late});
}

} // namespace

namespace {

using namespace TouchTest;

TEST_F(TouchGrabTest, DestroyedGrabberGivesUpTheGrab)
{
    TouchBox under(0, 0, 100, 100);
    ItemBase::appendChild(&layer, &under);
    {
        // The inner block destroys the grabber before the next touch. If the screen kept its
        // pointer, that touch would be delivered to a dead object.
        TouchBox grabber(0, 0, 10, 10);
        ItemBase::appendChild(&layer, &grabber);
        Oru::Private::Application::grabTouch(&grabber);
    }
    EXPECT_EQ(screen.touchGrabber, nullptr);
    touch(50, 50);
    EXPECT_EQ(under.types, std::vector<int>{TouchEvent::Begin});
}

TEST_F(TouchGrabTest, DestroyedRootIsForgotten)
{
    {
        Items::Application other;
        app->rootItem = &other;
    }
    EXPECT_EQ(app->rootItem, nullptr);
    // The fixture's own tree is made the root again, so that teardown starts from the state that
    // SetUp() left.
    app->rootItem = &root;
}

} // namespace
