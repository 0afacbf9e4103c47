// The control templates driven by touch samples through handleTouchEvent on
// the test platform's virtual clock: Slider, the buttons (Button,
// RadioButton, CheckBox, Switch) and Control's background and content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demos/runtime-additions/button_templates.h"
#include "runtime/controls/slider.h"
#include "runtime/controls/switchbutton.h"
#include "tests/runtime/items/touchtestsupport.h"
#include "tests/runtime/support/testheap.h"

namespace {

using namespace TouchTest;
using namespace Oru::Private::Controls::Templates;
using Oru::Private::Slot;
using Log = std::vector<std::string>;
using Orientation = Oru::Private::Builtins::GlobalKeObject::Orientation;

class Controls : public TouchFixture
{
protected:
    void SetUp() override
    {
        TouchFixture::SetUp();
        wireWithoutDrawing();
    }
    void TearDown() override
    {
        TouchFixture::TearDown();
        Oru::Private::uninstallRuntime();
    }

    // Sets the geometry before the item joins the layer, then settles so that dependent values are
    // up to date when the test reads them. The item is the caller's own object, on the stack or in
    // a smart pointer, and is returned with its concrete type.
    template <typename T>
    T &place(T &item, int px, int py, int w, int h)
    {
        item.x.setValue(px);
        item.y.setValue(py);
        item.width.setValue(w);
        item.height.setValue(h);
        ItemBase::appendChild(&layer, &item);
        settle();
        return item;
    }

    // The clock moves before the touch is delivered, because ButtonLog stamps clicks with the
    // platform's current time; the sample carries the same t.
    void sample(int px, int py, std::uint8_t state, std::uint64_t t)
    {
        Oru::Testing::TestPlatform::instance().setTimestamp(t);
        touch(px, py, state, t);
        settle();
    }
    // One call is one engine update, however far t lies ahead. A test that needs several timer
    // calls at exact times has to step through them.
    static void runTo(std::uint64_t t)
    {
        Oru::Testing::TestPlatform::instance().setTimestamp(t);
        Oru::PlatformInterface::updateEngine(t);
        settle();
    }
};

// Records a button's signals by name (with the virtual time for clicks).
class ButtonLog
{
public:
    // The slots are members with initializers, so they exist before this body connects them.
    explicit ButtonLog(AbstractButton &b)
    {
        b.clicked.connect(m_clicked);
        b.canceled.connect(m_canceled);
        b.pressedSignal.connect(m_pressed);
        b.released.connect(m_released);
        b.toggled.connect(m_toggled);
    }
    Log log;

private:
    // Static and given the object explicitly, because the slot callbacks are lambdas without
    // captures that get their ButtonLog as an argument.
    static void add(ButtonLog *self, const char *name) { self->log.push_back(name); }
    // Clicks carry the time at which the signal arrives, which lets the auto-repeat tests check
    // the delay and the interval as well as the count.
    Slot<ButtonLog, void()> m_clicked{
        this, [](ButtonLog *s) {
            s->log.push_back("clicked " + std::to_string(Oru::Testing::TestPlatform::instance().currentTimestamp()));
        }};
    Slot<ButtonLog, void()> m_canceled{this, [](ButtonLog *s) { add(s, "canceled"); }};
    Slot<ButtonLog, void()> m_pressed{this, [](ButtonLog *s) { add(s, "pressed"); }};
    Slot<ButtonLog, void()> m_released{this, [](ButtonLog *s) { add(s, "released"); }};
    Slot<ButtonLog, void()> m_toggled{this, [](ButtonLog *s) { add(s, "toggled"); }};
};

TEST_F(Controls, SliderDragTable)
{
    // A 200 px track without handle or paddings at (10, 10).
    struct Case {
        const char *name;
        double from, to, step;
        bool live;
        std::uint8_t snap;
        int dragX;
        double dragValue, dragPosition; // while held at dragX
        double value, position;         // after the release there
    };
    // Each drag starts at the track's left end, so the raw position is dragX / 200: 88 gives 0.44,
    // or 0.4 once snapped to steps of 10 in 0 to 100. When not live, the value stays 0 until the
    // release. It is then rounded to a step whatever the snap mode, so even snap 0 ends at 40 and
    // 0.4. The reversed range gives 100 - 0.25 * 100 = 75, the empty one stays at position 0, and
    // 400 is held at 1.
    const Case cases[] = {
        {"steps of 10 at 0.44", 0, 100, 10, true, 1, 88, 40, 0.4, 40, 0.4},
        {"no steps", 0, 100, 0, true, 1, 88, 44, 0.44, 44, 0.44},
        {"not live, snapping", 0, 100, 10, false, 1, 88, 0, 0.4, 40, 0.4},
        {"not live, no snapping", 0, 100, 10, false, 0, 88, 0, 0.44, 40, 0.4},
        {"not live, snap on release", 0, 100, 10, false, 2, 88, 0, 0.44, 40, 0.4},
        {"reversed range", 100, 0, 0, true, 1, 50, 75, 0.25, 75, 0.25},
        {"empty range", 5, 5, 0, true, 1, 150, 5, 0, 5, 0},
        {"past the end", 0, 10, 1, true, 1, 400, 10, 1, 10, 1},
    };
    for (const Case &c : cases) {
        // A new slider for every row, so no value, grab or connection carries over.
        Slider slider;
        slider.from.setValue(c.from);
        slider.to.setValue(c.to);
        slider.stepSize.setValue(c.step);
        slider.live = c.live;
        slider.snapMode = c.snap;
        place(slider, 10, 10, 200, 20);
        // Without paddings the whole width is available, which the table's fractions rely on.
        EXPECT_EQ(slider.availableWidth.value(), 200);
        int moves = 0;
        Slot<int, void()> counter{&moves, [](int *m) { ++*m; }};
        slider.moved.connect(counter);
        sample(10, 20, TouchPoint::Pressed, 0);
        EXPECT_TRUE(slider.pressed.value()) << c.name;
        sample(10 + c.dragX, 20, TouchPoint::Moved, 10);
        EXPECT_DOUBLE_EQ(slider.value.value(), c.dragValue) << c.name;
        // Compared with a tolerance, since the position is a computed fraction.
        EXPECT_NEAR(slider.position.value(), c.dragPosition, 1e-9) << c.name;
        sample(10 + c.dragX, 20, TouchPoint::Released, 20);
        EXPECT_DOUBLE_EQ(slider.value.value(), c.value) << c.name;
        EXPECT_NEAR(slider.position.value(), c.position, 1e-9) << c.name;
        // On a horizontal slider the two positions agree; the vertical test shows them differ.
        EXPECT_NEAR(slider.visualPosition.value(), c.position, 1e-9) << c.name;
        EXPECT_FALSE(slider.pressed.value()) << c.name;
        EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&slider)) << c.name;
        // A drag that ends above position 0 must report at least one move. How many is left open,
        // and the empty range may report none.
        EXPECT_GE(moves, c.dragPosition > 0 ? 1 : 0) << c.name;
    }
}

TEST_F(Controls, SliderClampsValueIntoItsRange)
{
    Slider slider;
    // With from above to, the limits swap roles: 20 is held at 10, which is from and so position
    // 0, and -3 is held at 0, which is to and so position 1.
    slider.from.setValue(10);
    slider.to.setValue(0);
    slider.value.setValue(20);
    settle();
    EXPECT_DOUBLE_EQ(slider.value.value(), 10);
    EXPECT_DOUBLE_EQ(slider.position.value(), 0);
    slider.value.setValue(-3);
    settle();
    EXPECT_DOUBLE_EQ(slider.value.value(), 0);
    EXPECT_DOUBLE_EQ(slider.position.value(), 1);

    // An empty range has no span to divide by; the position must be 0 and not NaN.
    Slider flat;
    flat.from.setValue(3);
    flat.to.setValue(3);
    flat.value.setValue(3);
    settle();
    EXPECT_DOUBLE_EQ(flat.position.value(), 0);
}

TEST_F(Controls, VerticalSliderStartsAtTheBottom)
{
    Slider slider;
    Item handle;
    handle.width.setValue(20);
    handle.height.setValue(20);
    slider.orientation.setValue(Orientation::Vertical);
    // The handle shortens the track to 220 - 20 = 200 px, and assigning it also makes the slider
    // its parent.
    slider.handle.setValue(&handle);
    slider.to.setValue(100);
    place(slider, 0, 0, 30, 220);
    EXPECT_EQ(handle.parentItem(), &slider);
    // Track 200 px: the handle's centre from y 210 (value 0) up to y 10 (value 100).
    sample(15, 210, TouchPoint::Pressed, 0);
    EXPECT_DOUBLE_EQ(slider.value.value(), 0);
    // (210 - 60) / 200 = 0.75 of the way up, so the value is 75. visualPosition is measured from
    // the top and is 1 - 0.75 = 0.25.
    sample(15, 60, TouchPoint::Moved, 10);
    EXPECT_DOUBLE_EQ(slider.value.value(), 75);
    EXPECT_DOUBLE_EQ(slider.visualPosition.value(), 0.25);
    sample(15, 60, TouchPoint::Released, 20);
    EXPECT_DOUBLE_EQ(slider.position.value(), 0.75);
}

TEST_F(Controls, DisablingAPressedSliderReleasesIt)
{
    Slider slider;
    place(slider, 0, 0, 100, 20);
    sample(50, 10, TouchPoint::Pressed, 0);
    // The rest of the test means nothing unless the press really took the grab.
    ASSERT_TRUE(Oru::Private::Application::isTouchGrabber(&slider));
    slider.enabled.setValue(false);
    settle();
    EXPECT_FALSE(slider.pressed.value());
    EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&slider));
    // The grab is recorded both in Application and as a flag on the item, and disabling has to
    // clear the two together.
    EXPECT_FALSE(slider.testFlag(ItemBase::TouchGrabbed));
}

class ButtonTest : public Controls
{
protected:
    void SetUp() override
    {
        Controls::SetUp();
        // The button covers x 20 to 120 and y 30 to 80, so (30, 40) and (40, 45) are inside and
        // (300, 40) is outside.
        place(button, 20, 30, 100, 50);
    }
    // Must be declared before log, whose initializer connects to it.
    Button button;
    ButtonLog log{button};
};

TEST_F(ButtonTest, ReleaseOutsideCancelsAndMovingBackMakesAClick)
{
    sample(30, 40, TouchPoint::Pressed, 0);
    EXPECT_TRUE(button.pressed.value());
    EXPECT_TRUE(button.down.value());
    // Leaving only clears pressed. No signal is sent yet, because the finger may still come back;
    // the release outside is what sends canceled.
    sample(300, 40, TouchPoint::Moved, 10);
    EXPECT_FALSE(button.pressed.value());
    sample(300, 40, TouchPoint::Released, 20);
    EXPECT_EQ(log.log, (Log{"pressed", "canceled"}));
    EXPECT_FALSE(Oru::Private::Application::isTouchGrabber(&button));

    log.log.clear();
    sample(30, 40, TouchPoint::Pressed, 100);
    sample(300, 40, TouchPoint::Moved, 110);
    sample(40, 45, TouchPoint::Moved, 120);
    // Coming back sets pressed again without a second pressed signal, as the log below shows.
    EXPECT_TRUE(button.pressed.value());
    sample(40, 45, TouchPoint::Released, 130);
    EXPECT_EQ(log.log, (Log{"pressed", "released", "clicked 130"}));
    EXPECT_FALSE(button.checked.value());
}

TEST_F(ButtonTest, CheckableTogglesAndCheckedMakesCheckable)
{
    // Set from code, this turns checkable on by itself. The three clicks then start from true, so
    // the first one unchecks.
    button.checked.setValue(true);
    settle();
    EXPECT_TRUE(button.checkable.value());
    for (bool expected : {false, true, false}) {
        sample(30, 40, TouchPoint::Pressed, 0);
        sample(30, 40, TouchPoint::Released, 10);
        EXPECT_EQ(button.checked.value(), expected);
    }
    // Only the three clicks count; the change made from code above sent no toggled.
    EXPECT_EQ(std::count(log.log.begin(), log.log.end(), "toggled"), 3);
}

TEST_F(ButtonTest, AutoRepeatClicksAfterTheDelayThenEveryInterval)
{
    button.autoRepeat.setValue(true);
    sample(30, 40, TouchPoint::Pressed, 0);
    // Steps of 50 put an update on each due time: 300 for the delay, then every 100. A single jump
    // to 550 would be one late update and could not show three separate clicks.
    for (std::uint64_t t = 50; t <= 550; t += 50)
        runTo(t);
    // Comes before the repeat due at 600. The release still sends its own click at 560, and the
    // run to 1000 shows that the timer has stopped.
    sample(30, 40, TouchPoint::Released, 560);
    runTo(1000);
    EXPECT_EQ(log.log, (Log{"pressed", "clicked 300", "clicked 400", "clicked 500", "released", "clicked 560"}));
}

TEST_F(ButtonTest, AutoRepeatStopsWhileOutside)
{
    button.autoRepeat.setValue(true);
    sample(30, 40, TouchPoint::Pressed, 0);
    // Leaves before the 300 delay is over, so the run to 600 must produce no click.
    sample(300, 40, TouchPoint::Moved, 100);
    runTo(600);
    sample(30, 40, TouchPoint::Moved, 650);
    runTo(900);
    sample(300, 40, TouchPoint::Released, 920);
    // Back inside at 650 restarts the delay: its first repeat (950) would come after the release.
    EXPECT_EQ(log.log, (Log{"pressed", "canceled"}));
}

TEST_F(ButtonTest, DisablingWhilePressedCancelsAndFreesTheGrab)
{
    button.autoRepeat.setValue(true);
    sample(30, 40, TouchPoint::Pressed, 0);
    button.enabled.setValue(false);
    settle();
    EXPECT_EQ(log.log, (Log{"pressed", "canceled"}));
    EXPECT_FALSE(button.pressed.value());
    EXPECT_FALSE(button.down.value());
    runTo(1000); // no repeat
    EXPECT_EQ(log.log.size(), 2u);

    // A separate item that records its touches. Getting both Begin and End shows that the disabled
    // button no longer holds the grab.
    TouchBox other(200, 200, 50, 50);
    ItemBase::appendChild(&layer, &other);
    sample(210, 210, TouchPoint::Pressed, 1100);
    sample(210, 210, TouchPoint::Released, 1110);
    EXPECT_EQ(other.types, (std::vector<int>{Oru::Private::TouchEvent::Begin, Oru::Private::TouchEvent::End}));
    // A disabled button leaves a press alone.
    sample(30, 40, TouchPoint::Pressed, 1200);
    EXPECT_EQ(log.log.size(), 2u);
    sample(30, 40, TouchPoint::Released, 1210);
}

TEST_F(Controls, ButtonDestroyedWhileHeldLeavesNoGrabOrTimer)
{
    // On the heap so that the test can destroy it in the middle of a press.
    auto button = std::make_unique<Button>();
    button->autoRepeat.setValue(true);
    place(*button, 20, 30, 100, 50);
    sample(30, 40, TouchPoint::Pressed, 0);
    runTo(350); // the interval timer is running
    ASSERT_TRUE(Oru::Private::Application::isTouchGrabber(button.get()));
    button.reset();
    // The screen keeps a plain pointer to the grabber, which would dangle if the destructor left
    // it set.
    EXPECT_EQ(screen.touchGrabber, nullptr);
    // A repeat timer still linked after the destruction would be called here on freed memory.
    runTo(1000);
    // Covers the same area as the destroyed button, so it is the item under the finger from now
    // on.
    TouchBox other(20, 30, 100, 50);
    ItemBase::appendChild(&layer, &other);
    sample(30, 40, TouchPoint::Released, 1010); // the held finger lifts
    sample(30, 40, TouchPoint::Pressed, 1020);
    ASSERT_FALSE(other.types.empty());
    // Only the last event is checked: whether the lifted finger's release also reaches the new
    // item is left open, but the fresh press has to begin a new touch.
    EXPECT_EQ(other.types.back(), Oru::Private::TouchEvent::Begin);
    sample(30, 40, TouchPoint::Released, 1030);
}

TEST_F(Controls, RadioButtonOnlyChecks)
{
    RadioButton radio;
    place(radio, 0, 0, 50, 50);
    EXPECT_TRUE(radio.checkable.value());
    for (int i = 0; i < 3; ++i) {
        sample(10, 10, TouchPoint::Pressed, std::uint64_t(i) * 100);
        sample(10, 10, TouchPoint::Released, std::uint64_t(i) * 100 + 10);
        // A click on a button that is already checked leaves it checked, unlike the checkable
        // Button above.
        EXPECT_TRUE(radio.checked.value());
    }
}

TEST_F(Controls, SwitchPositionFollowsChecked)
{
    Switch sw;
    place(sw, 0, 0, 50, 30);
    EXPECT_TRUE(sw.checkable.value());
    sample(10, 10, TouchPoint::Pressed, 0);
    sample(10, 10, TouchPoint::Released, 10);
    EXPECT_TRUE(sw.checked.value());
    EXPECT_DOUBLE_EQ(sw.position.value(), 1.0);
    EXPECT_DOUBLE_EQ(sw.visualPosition.value(), 1.0);
    // The position follows a change from code just as it follows a click.
    sw.checked.setValue(false);
    settle();
    EXPECT_DOUBLE_EQ(sw.position.value(), 0.0);
}

TEST_F(Controls, CheckBoxStatesAndChecked)
{
    CheckBox box;
    place(box, 0, 0, 50, 50);
    ButtonLog log(box);
    box.checkState.setValue(CheckBox::PartiallyChecked);
    settle();
    EXPECT_FALSE(box.checked.value());
    box.checkState.setValue(CheckBox::Checked);
    settle();
    EXPECT_TRUE(box.checked.value());
    // From checked to partially checked: checked goes false and the partial state stays.
    box.checkState.setValue(CheckBox::PartiallyChecked);
    settle();
    EXPECT_FALSE(box.checked.value());
    // Clearing checked from code gives Unchecked, as the end of this block shows. So when
    // checkState itself causes checked to go false, that change must not be written back, or the
    // partial state would be lost.
    EXPECT_EQ(box.checkState.value(), CheckBox::PartiallyChecked);
    box.checked.setValue(true);
    settle();
    EXPECT_EQ(box.checkState.value(), CheckBox::Checked);
    box.checked.setValue(false);
    settle();
    EXPECT_EQ(box.checkState.value(), CheckBox::Unchecked);

    // Two-state clicks toggle through checked.
    sample(10, 10, TouchPoint::Pressed, 0);
    sample(10, 10, TouchPoint::Released, 10);
    EXPECT_EQ(box.checkState.value(), CheckBox::Checked);
    // One for the click; the changes made from code before it sent none.
    EXPECT_EQ(std::count(log.log.begin(), log.log.end(), "toggled"), 1);

    // Unchecks first, so the cycle below starts from Unchecked.
    box.checked.setValue(false);
    box.tristate.setValue(true);
    settle();
    log.log.clear();
    std::vector<int> states;
    for (int i = 0; i < 4; ++i) {
        sample(10, 10, TouchPoint::Pressed, 100 + std::uint64_t(i) * 100);
        sample(10, 10, TouchPoint::Released, 110 + std::uint64_t(i) * 100);
        states.push_back(box.checkState.value());
    }
    // With tristate each click moves to the next state, 0 to 1 to 2 and back to 0. checked changes
    // along the way, yet no toggled is sent.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(std::count(log.log.begin(), log.log.end(), "toggled"), 0);
}

TEST_F(Controls, BackgroundSortsBelowUnlessItsZIsSet)
{
    Button button;
    Item first;
    // This one brings its own extras with a z already set, while first has none and relies on the
    // button to create them.
    Item second;
    ItemExtraProperties secondExtras(&second);
    second.setExtras(&secondExtras);
    secondExtras.z.setValue(0.5);
    button.leftInset.setValue(3);
    button.rightInset.setValue(4);
    button.topInset.setValue(5);
    place(button, 0, 0, 100, 40);
    button.background.setValue(&first);
    settle();
    ASSERT_NE(first.extras(), nullptr);
    EXPECT_DOUBLE_EQ(first.extras()->z.value(), -1.0);
    EXPECT_EQ(first.parentItem(), &button);
    EXPECT_EQ(first.x.value(), 3);
    // 100 - 3 - 4. The height is 40 - 5 = 35, as the bottom inset is left alone.
    EXPECT_EQ(first.width.value(), 93);
    EXPECT_EQ(first.y.value(), 5);
    EXPECT_EQ(first.height.value(), 35);

    button.background.setValue(&second);
    settle();
    EXPECT_DOUBLE_EQ(second.extras()->z.value(), 0.5);

    // The content item sits inside the paddings and follows the size.
    Item content;
    button.leftPadding.setValue(6);
    button.rightPadding.setValue(2);
    button.contentItem.setValue(&content);
    settle();
    EXPECT_EQ(content.x.value(), 6);
    // 100 - 6 - 2. The insets move only the background and the paddings only the content, so at
    // width 120 the content gets 112 and the background 113.
    EXPECT_EQ(content.width.value(), 92);
    EXPECT_EQ(button.availableWidth.value(), 92);
    button.width.setValue(120);
    settle();
    EXPECT_EQ(content.width.value(), 112);
    EXPECT_EQ(second.width.value(), 113);
}

using ControlsDeathTest = Controls;

TEST_F(ControlsDeathTest, BackgroundExtrasFromAnExhaustedHeapAreFatal)
{
    // The threadsafe style starts the test program again for the child, which then repeats
    // everything up to the death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Button button;
    Item background;
    place(button, 0, 0, 100, 40);
    // The button is placed beforehand and the heap fails only inside this statement, so the
    // failure stays in the child process and hits the allocation of the background's extras.
    EXPECT_DEATH(
        {
            Oru::Testing::setHeapFailing(true);
            button.background.setValue(&background);
            settle();
        },
        "Orvia error: Core::38, line: 64,");
}

} // namespace
