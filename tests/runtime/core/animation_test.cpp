/*
 * Drives property animations through virtual time and checks the values they write, why they stop
 * and what they signal. Most tests attach an animation to the fixture's x, move the clock with
 * updateAt and then look at x, the recorded stop reasons and the application's list of running
 * animations. An animation advances by the time since the previous update, so the clock has to be
 * set before an animation starts. Later tests let a Behavior start the animation or hand it the
 * target's binding, and the last ones check interpolation and easing without an application.
 */
#include "runtime/core/propertyanimation.h"

#include <cmath>
#include <new>

#include "runtime/platforminterface/orumalloc.h"
#include "tests/runtime/core/enginetestsupport.h"
#include "tests/runtime/core/propertytestsupport.h"
#include "tests/runtime/support/testheap.h"

namespace {

using namespace EngineTest;
using Oru::Property;
using Oru::Private::Animation;
using Oru::Private::AnimationExtraProperties;
using Oru::Private::BehaviorLight;
using Oru::Private::Easing;
using Oru::Private::NumberAnimation;
using Oru::Private::Slot;

// Records the reasons it stopped with.
struct RecordingAnimation : NumberAnimation<int> {
    // The reason is noted before the base class acts on it, and the call is still forwarded so
    // that the animation really stops. One entry per stop lets the tests see a double stop as well
    // as a wrong reason.
    void doStop(StopReason reason) override
    {
        reasons.push_back(reason);
        NumberAnimation<int>::doStop(reason);
    }
    std::vector<int> reasons;
};

// Counts the three signals of an animation's extra properties.
struct SignalCounter {
    // The slots are built by their member initializers before this body runs, so they are ready to
    // be connected. They hold this object's address, so a counter must stay where it was created.
    explicit SignalCounter(AnimationExtraProperties &extra)
    {
        extra.started.connect(startedSlot);
        extra.stopped.connect(stoppedSlot);
        extra.completed.connect(completedSlot);
    }
    static void onStarted(SignalCounter *self) { ++self->started; }
    static void onStopped(SignalCounter *self) { ++self->stopped; }
    static void onCompleted(SignalCounter *self) { ++self->completed; }
    int started = 0, stopped = 0, completed = 0;
    Slot<SignalCounter, void()> startedSlot{this, &SignalCounter::onStarted};
    Slot<SignalCounter, void()> stoppedSlot{this, &SignalCounter::onStopped};
    Slot<SignalCounter, void()> completedSlot{this, &SignalCounter::onCompleted};
};

class AnimationTest : public EngineFixture
{
protected:
    // Starts anim on x from 0 to 10 over 100 ms at time 0.
    void startFromZeroToTen(RecordingAnimation &anim)
    {
        anim.duration.setValue(100);
        anim.from.setValue(0);
        anim.to.setValue(10);
        // Attaching starts the animation, so the clock is set first. From then on x equals the
        // elapsed milliseconds divided by 10.
        updateAt(0);
        anim.on(&x);
    }

    // The initial 5 differs from both ends of the 0 to 10 run, which shows whether a start value
    // was given or taken from the target.
    Property<int> x{5};
    // Declared after x: animations outlive nothing they point at.
    RecordingAnimation anim;
    AnimationExtraProperties extra;
};

TEST_F(AnimationTest, NumberAnimationMovesItsTargetAcrossUpdates)
{
    NumberAnimation<int> number;
    EXPECT_EQ(number.duration.value(), 250);
    EXPECT_EQ(number.easing.value(), Easing{});
    number.to.setValue(105);
    updateAt(1000);
    number.on(&x);           // attached to a property: starts by itself
    EXPECT_EQ(x.value(), 5); // starts from the target's value: `from` was not given
    EXPECT_EQ(number.from.value(), 5);
    EXPECT_EQ(app.runningAnimations.first(), &number);
    EXPECT_TRUE(number.running.value());

    // 100 of 250 ms is 0.4 of the way from 5 to 105, so 45; 200 ms is 0.8, so 85. The default
    // easing is linear.
    updateAt(1100);
    EXPECT_EQ(x.value(), 45);
    EXPECT_EQ(platform().scheduledUpdate(), 1100u + 17u); // animating, no frames presented
    updateAt(1200);
    EXPECT_EQ(x.value(), 85);
    updateAt(1250);
    EXPECT_EQ(x.value(), 105);
    EXPECT_FALSE(number.running.value());
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    // With no animation running and no timer set, the application asks for no further update.
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
}

TEST_F(AnimationTest, AnIntegerAnimationInFrameStepsEndsOnItsEndValue)
{
    // 120 frame-sized float steps add up to a hair below 1: the last update
    // must still write the end value, not its truncation.
    NumberAnimation<int> number;
    number.duration.setValue(2000);
    number.from.setValue(0);
    number.to.setValue(240);
    updateAt(0);
    number.on(&x);
    std::uint64_t ms = 0;
    // The limit of 200 frames only ends the loop if the animation fails to stop. Frame times are
    // 16, 33, 50 and so on, reaching 2000 at frame 120; the bound of 2017 below leaves room for
    // one more frame.
    for (int frame = 1; frame <= 200 && number.running.value(); ++frame)
        updateAt(ms = frame * 50 / 3);
    EXPECT_FALSE(number.running.value());
    EXPECT_LE(ms, 2017u);
    EXPECT_EQ(x.value(), 240);
}

TEST_F(AnimationTest, AnAnimationToldNotToRunDoesNotStartWhenAttached)
{
    anim.running.setValue(false);
    anim.on(&x);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    anim.running.setValue(true);
    emitChanges(); // the change event starts it
    EXPECT_EQ(app.runningAnimations.first(), &anim);
}

TEST_F(AnimationTest, DurationZeroJumpsToTheEndAndStopsAtOnce)
{
    // A zero duration is finished inside on(), with no update needed. It has a stop reason of its
    // own, yet still signals started, stopped and completed once each.
    anim.duration.setValue(0);
    anim.to.setValue(42);
    anim.setExtraProperties(&extra, false);
    SignalCounter signals(extra);
    anim.on(&x);
    EXPECT_EQ(x.value(), 42);
    EXPECT_EQ(anim.reasons, (std::vector<int>{Animation::FinishedAtOnce}));
    EXPECT_EQ(anim.state(), Animation::Stopped);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    EXPECT_EQ(signals.started, 1);
    EXPECT_EQ(signals.stopped, 1);
    EXPECT_EQ(signals.completed, 1);
}

TEST_F(AnimationTest, ThreeLoopsRunThreeTimesAndCompleteOnce)
{
    extra.loops.setValue(3);
    anim.setExtraProperties(&extra, false);
    SignalCounter signals(extra);
    startFromZeroToTen(anim);
    std::vector<int> seen;
    // At 100 and 200 ms a loop ends, but x already shows the start of the next one, 0. Only the
    // third loop, with none to follow, leaves the end value 10. The stop reason and the signals
    // come once for the whole run, not per loop.
    for (std::uint64_t t = 50; t <= 300; t += 50) {
        updateAt(t);
        seen.push_back(x.value());
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 0, 5, 0, 5, 10}));
    EXPECT_EQ(anim.reasons, (std::vector<int>{Animation::LoopFinished}));
    EXPECT_EQ(signals.started, 1);
    EXPECT_EQ(signals.completed, 1);
    EXPECT_EQ(signals.stopped, 1);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
}

TEST_F(AnimationTest, OvershootCarriesIntoTheNextLoop)
{
    extra.loops.setValue(2);
    anim.setExtraProperties(&extra, false);
    startFromZeroToTen(anim);
    updateAt(130); // 30 ms past the end of the first loop
    EXPECT_EQ(x.value(), 3);
    // The count includes the loop in progress: one of two is over, and the second, now 30 ms in,
    // is the one remaining.
    EXPECT_EQ(anim.loopsRemaining(), 1);
    updateAt(200);
    EXPECT_EQ(x.value(), 10);
    EXPECT_EQ(anim.state(), Animation::Stopped);
}

TEST_F(AnimationTest, InfiniteLoopsRunUntilStopped)
{
    extra.loops.setValue(-1);
    anim.setExtraProperties(&extra, false);
    SignalCounter signals(extra);
    startFromZeroToTen(anim);
    EXPECT_EQ(anim.loopsRemaining(), Animation::InfiniteLoops);
    // Each update covers exactly one loop, so twenty loops end here without using up the count.
    for (std::uint64_t t = 100; t <= 2000; t += 100)
        updateAt(t);
    EXPECT_EQ(anim.state(), Animation::Running);
    EXPECT_EQ(anim.loopsRemaining(), Animation::InfiniteLoops);

    anim.running.setValue(false);
    emitChanges();
    // A requested stop signals stopped but not completed, which is kept for runs that reach their
    // end.
    EXPECT_EQ(anim.reasons, (std::vector<int>{Animation::StopRequested}));
    EXPECT_EQ(signals.stopped, 1);
    EXPECT_EQ(signals.completed, 0);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
}

TEST_F(AnimationTest, RunToEndFinishesTheCurrentLoopBeforeStopping)
{
    extra.runToEnd.setValue(true);
    extra.loops.setValue(5);
    anim.setExtraProperties(&extra, false);
    startFromZeroToTen(anim);
    updateAt(40);
    // With runToEnd set, the request only moves the animation to Finishing; doStop has not been
    // called yet. It goes on to 8 at 80 ms and ends at 10 at 120 ms. The 20 ms of overshoot start
    // no new loop although five were asked for, and the reason is LoopFinished, not StopRequested.
    anim.running.setValue(false);
    emitChanges();
    EXPECT_EQ(anim.state(), Animation::Finishing);
    EXPECT_TRUE(anim.reasons.empty());
    updateAt(80);
    EXPECT_EQ(x.value(), 8);
    updateAt(120);
    EXPECT_EQ(x.value(), 10);
    EXPECT_EQ(anim.reasons, (std::vector<int>{Animation::LoopFinished}));
    EXPECT_TRUE(app.runningAnimations.isEmpty());
}

TEST_F(AnimationTest, ZeroLoopsNeverStartButSignalTheStart)
{
    extra.loops.setValue(0);
    anim.setExtraProperties(&extra, false);
    SignalCounter signals(extra);
    anim.on(&x);
    EXPECT_EQ(anim.state(), Animation::Stopped);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    // The started signal comes even though the animation was never in the running list, so a
    // handler cannot take it as proof of a running animation.
    EXPECT_EQ(signals.started, 1);
}

TEST_F(AnimationTest, AChildOfAGroupStaysInTheGroupAndSignalsNothing)
{
    // A minimal parent: it does nothing on a tick, so whatever happens to the child comes from the
    // child's own code.
    struct Group : Animation {
        Group() : Animation(true) {}
        void doTick() override {}
    } group;
    anim.setParentObject(&group);
    anim.setExtraProperties(&extra, false);
    SignalCounter signals(extra);
    EXPECT_FALSE(anim.isStandAloneAnimation());
    anim.duration.setValue(0);
    anim.on(&x);
    EXPECT_EQ(anim.reasons, (std::vector<int>{Animation::FinishedAtOnce}));
    EXPECT_TRUE(anim.isLinked()); // only the group takes its children out
    EXPECT_EQ(signals.started + signals.stopped + signals.completed, 0);
    // The group is local while anim belongs to the fixture, so the child is unlinked before the
    // group is destroyed.
    anim.remove();
}

TEST_F(AnimationTest, OwnedExtraPropertiesAreFreedWithTheAnimation)
{
    const long before = Oru::Testing::liveHeapBlocks();
    {
        RecordingAnimation owner;
        // Ownership passes with the true argument, so the block is taken from the runtime's
        // allocator and the object is built in place. The count of one more block proves that the
        // heap counter sees it, which gives the final comparison its meaning.
        void *block = oru_malloc(sizeof(AnimationExtraProperties));
        owner.setExtraProperties(new (block) AnimationExtraProperties, true);
        EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before + 1);
    }
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
}

TEST_F(AnimationTest, ABehaviorAnimatesWritesThroughItsAnimation)
{
    BehaviorLight<int> behavior;
    NumberAnimation<int> number;
    number.duration.setValue(200);
    // Unlike on(), setProperty names the target without starting anything; the Behavior starts the
    // animation when x is written.
    number.setProperty(&x);
    behavior.setAnimation(&number);
    behavior.installOn(x);

    updateAt(0);
    x.setValue(45);
    EXPECT_EQ(x.value(), 5); // the animation writes it over time
    EXPECT_EQ(app.runningAnimations.first(), &number);
    updateAt(100);
    EXPECT_EQ(x.value(), 25);
    // The same target again while running: nothing restarts.
    x.setValue(45);
    // A restart at this point would have taken 25, the current value, as its start. It is still 5,
    // so the run ends at 200 ms as planned.
    EXPECT_EQ(number.from.value(), 5);
    updateAt(200);
    EXPECT_EQ(x.value(), 45);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    // The Behavior's binding survives the run and can catch later writes too.
    EXPECT_EQ(x.binding(), &behavior.binding);
}

TEST_F(AnimationTest, ATakenOverBindingDrivesToAndReturnsToTheTargetWhenDone)
{
    PropertyTest::SumScope scope; // c = a + b, 3 now
    NumberAnimation<int> number;
    number.duration.setValue(100);
    number.setProperty(&scope.c);
    EXPECT_EQ(scope.c.value(), 3);
    // The binding moves from c to the animation's `to`, which leaves c free for the animation to
    // write.
    number.setupToBinding(&scope.cBinding);
    EXPECT_EQ(scope.c.binding(), nullptr);
    EXPECT_EQ(number.to.binding(), &scope.cBinding);
    EXPECT_TRUE(number.toHoldsTargetBinding);

    updateAt(0);
    number.start();
    // The sum becomes 11 + 2 = 13 during the run, so halfway x has no part in it and c stands at 3
    // + 10 / 2 = 8.
    scope.a.setValue(11); // `to` follows the binding while running
    updateAt(50);
    EXPECT_EQ(scope.c.value(), 8);
    updateAt(100);
    EXPECT_EQ(scope.c.value(), 13);
    // Finished: the binding is the target's again.
    EXPECT_EQ(scope.c.binding(), &scope.cBinding);
    EXPECT_EQ(number.to.binding(), nullptr);
    scope.b.setValue(5);
    EXPECT_EQ(scope.c.value(), 16);

    // An explicit `to` keeps the target's binding where it is.
    number.to.setValue(1);
    number.setupToBinding(&scope.cBinding);
    EXPECT_EQ(scope.c.binding(), &scope.cBinding);
    EXPECT_TRUE(number.hasExplicitTo());
    EXPECT_TRUE(number.hasExplicitBoundaries());
}

TEST_F(AnimationTest, AnInterruptedAnimationDropsTheTakenOverBinding)
{
    PropertyTest::SumScope scope;
    NumberAnimation<int> number;
    number.setProperty(&scope.c);
    number.setupToBinding(&scope.cBinding);
    number.start();
    // An interrupted run does not give the binding back as a finished one does: afterwards neither
    // `to` nor the target holds it.
    number.stop(Animation::Interrupted);
    EXPECT_EQ(number.to.binding(), nullptr);
    EXPECT_EQ(scope.c.binding(), nullptr);
    EXPECT_FALSE(number.toHoldsTargetBinding);
}

struct InterpolationCase {
    int from, to;
    float t;
    int expected;
};

TEST(Interpolation, IntTruncatesAndDoubleIsExact)
{
    using Oru::Private::interpolate;
    // The second case yields 10 - 5.5 = 4.5, so 4. Cutting the difference to 5 before adding it
    // would give 5, so truncation has to come last.
    const InterpolationCase cases[] = {
        {0, 10, 0.55f, 5}, {10, 0, 0.55f, 4}, {-10, 0, 0.5f, -5}, {7, 7, 0.3f, 7}, {0, 100, 1.f, 100},
    };
    for (const InterpolationCase &c : cases)
        EXPECT_EQ(interpolate<int>(c.from, c.to, c.t), c.expected) << c.from << " " << c.to << " " << c.t;
    EXPECT_DOUBLE_EQ(interpolate<double>(1.0, 3.0, 0.25f), 1.5);
    // When the ends are nearly equal the end value itself is returned, not the midpoint 2 + 5e-13.
    EXPECT_EQ(interpolate<double>(2.0, 2.0 + 1e-12, 0.5f), 2.0 + 1e-12);
}

TEST(Easing, OutInExpoCurve)
{
    using Oru::Private::easeOutInExpo;
    EXPECT_FLOAT_EQ(easeOutInExpo(0.f), 0.f);
    // The first half rises quickly to about 0.485 at a quarter, and the second starts slowly, at
    // about 0.515 by three quarters. The curve is flat around the middle, the reverse of an in-out
    // curve.
    EXPECT_FLOAT_EQ(easeOutInExpo(0.25f), 0.5f * (1.f - std::pow(2.f, -5.f)) * 1.001f);
    EXPECT_FLOAT_EQ(easeOutInExpo(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easeOutInExpo(0.75f), 0.5f + 0.5f * (std::pow(2.f, -5.f) - 0.001f));
    EXPECT_FLOAT_EQ(easeOutInExpo(1.f), 1.f);
    EXPECT_FLOAT_EQ(Oru::Private::easeNone(0.3f), 0.3f);
}

} // namespace
