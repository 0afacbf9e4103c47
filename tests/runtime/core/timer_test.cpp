/*
 * Covers the intrusive list of raw timers and the timer item built on top of it. Raw timers are
 * armed with an absolute deadline, and `updateAt()` runs an update at a given time, which fires
 * the due ones before the repaint. The item is driven through its properties instead: a change of
 * `running` arms or disarms it only once `emitChanges()` has delivered the change. Both kinds
 * share the static `RawTimer::activeTimerList`, which the tests inspect directly together with the
 * update time requested from the platform.
 */
#include "runtime/core/timer.h"

#include <functional>

#include "runtime/core/rawtimer.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using namespace EngineTest;
using Oru::Private::RawTimer;
using Oru::Private::Slot;
using TimerItem = Oru::Private::Items::Timer;

// A raw timer that logs its name when it fires.
struct NamedTimer : RawTimer {
    explicit NamedTimer(std::string n) : name(std::move(n)) {}
    void trigger() override
    {
        steps().push_back(name);
        if (onTrigger)
            onTrigger();
    }
    void arm(std::uint64_t at)
    {
        // Has to be stored before `addTimer()`, which is given nothing but the timer to place it
        // by.
        deadline = at;
        addTimer(this);
    }
    std::string name;
    std::function<void()> onTrigger;
};

// Connects a handler to a timer's triggered signal.
struct TriggerCounter {
    // The counter is declared after its timer in the tests, so it is destroyed first and its slot
    // leaves the signal while the signal still exists.
    explicit TriggerCounter(TimerItem &timer) { timer.triggered.connect(slot); }
    static void handle(TriggerCounter *self)
    {
        ++self->count;
        if (self->action)
            self->action();
    }
    int count = 0;
    std::function<void()> action;
    Slot<TriggerCounter, void()> slot{this, &TriggerCounter::handle};
};

using TimerTest = EngineFixture;

TEST_F(TimerTest, EqualDeadlinesFireInArmingOrderAfterEarlierOnes)
{
    NamedTimer a("a"), b("b"), c("c"), early("early"), late("late");
    // The equal deadlines are armed with a later and an earlier one in between, so the expected
    // order can't come from plain insertion at either end of the list.
    a.arm(50);
    late.arm(60);
    b.arm(50);
    early.arm(40);
    c.arm(50);
    updateAt(55);
    EXPECT_EQ(steps(), (std::vector<std::string>{"early", "a", "b", "c", "repaint"}));
    // The one timer not yet due is left at the head, and its deadline becomes the next requested
    // update.
    EXPECT_EQ(RawTimer::activeTimerList, &late);
    EXPECT_EQ(platform().scheduledUpdate(), 60u);
}

TEST_F(TimerTest, ADeadlineEqualToNowFiresAndALaterOneWaits)
{
    NamedTimer due("due"), next("next");
    due.arm(100);
    next.arm(101);
    updateAt(100);
    EXPECT_EQ(steps(), (std::vector<std::string>{"due", "repaint"}));
    EXPECT_FALSE(due.inList);
    EXPECT_TRUE(next.inList);
}

TEST_F(TimerTest, TimersArmedWhileFiringWaitForALaterUpdate)
{
    NamedTimer first("first"), again("again"), waiting("waiting");
    first.arm(10);
    waiting.arm(10);
    // Due at once, but armed during the firing: after the expired ones, and
    // not fired in this update.
    first.onTrigger = [&] { again.arm(5); };
    // `again` is due at 5, already past at time 10, yet it is held back. The platform is asked for
    // an update at 5 as it stands, without raising it to the current time.
    updateAt(10);
    EXPECT_EQ(steps(), (std::vector<std::string>{"first", "waiting", "repaint"}));
    EXPECT_EQ(platform().scheduledUpdate(), 5u);
    updateAt(11);
    EXPECT_EQ(steps().back(), "repaint");
    // Index 3 is the first step after the three of the first update.
    EXPECT_EQ(steps()[3], "again");
}

TEST_F(TimerTest, RemovedAndDestroyedTimersLeaveTheList)
{
    NamedTimer kept("kept");
    {
        NamedTimer gone("gone");
        gone.arm(5);
        kept.arm(7);
        // `removed` is taken out by hand and then destroyed at the end of the block, so the
        // destructor also meets a timer that is no longer listed. `gone` is still listed when it
        // is destroyed.
        NamedTimer removed("removed");
        removed.arm(6);
        RawTimer::removeTimer(&removed);
        EXPECT_FALSE(removed.inList);
        EXPECT_EQ(removed.next, nullptr);
    }
    EXPECT_EQ(RawTimer::activeTimerList, &kept);
    EXPECT_EQ(kept.next, nullptr);
    RawTimer::removeTimer(&kept);
    EXPECT_EQ(RawTimer::activeTimerList, nullptr);
}

TEST_F(TimerTest, SingleShotTimerFiresOnceAndStopsRunning)
{
    TimerItem timer;
    TriggerCounter counter(timer);
    platform().setTimestamp(1000);
    timer.interval.setValue(250);
    timer.running.setValue(true);
    emitChanges();
    // The deadline is the time of arming plus the interval: 1000 + 250.
    EXPECT_EQ(timer.deadline, 1250u);
    EXPECT_EQ(RawTimer::activeTimerList, &timer);

    updateAt(1249);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(platform().scheduledUpdate(), 1250u);
    updateAt(1250);
    EXPECT_EQ(counter.count, 1);
    // The single shot turns `running` off by itself; the test doesn't touch the property after
    // starting it.
    EXPECT_FALSE(timer.running.value());
    emitChanges();
    EXPECT_EQ(RawTimer::activeTimerList, nullptr);
    updateAt(5000);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
}

// Periods missed during a slow handler are dropped, not made up for. Armed for 10, the handler
// ends at 45, where keeping to the period would give 20; the deadline becomes 45 and the next
// update fires once. The same happens from 45 to 80, and then the quick handler gives 80 + 10 =
// 90.
TEST_F(TimerTest, ASlowHandlerFiresARepeatingTimerOncePerUpdate)
{
    TimerItem timer;
    TriggerCounter counter(timer);
    timer.interval.setValue(10);
    timer.repeat.setValue(true);
    timer.running.setValue(true);
    emitChanges();
    // Each handler takes 35 ms, longer than three periods.
    counter.action = [&] { platform().advance(35); };

    updateAt(10);
    EXPECT_EQ(counter.count, 1);
    // Re-armed at the current time, never in the past.
    EXPECT_EQ(timer.deadline, 45u);
    updateAt(45);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(timer.deadline, 80u);

    // A handler that keeps to the period re-arms one interval on.
    counter.action = nullptr;
    updateAt(80);
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(timer.deadline, 90u);
    EXPECT_TRUE(timer.running.value());
}

TEST_F(TimerTest, StoppingAndZeroIntervals)
{
    TimerItem timer;
    TriggerCounter counter(timer);
    platform().setTimestamp(20);
    timer.interval.setValue(0);
    timer.running.setValue(true);
    emitChanges();
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline); // nothing scheduled yet: no update ran
    updateAt(20);
    EXPECT_EQ(counter.count, 1); // an interval of 0 fires at the next update

    timer.repeat.setValue(true);
    timer.interval.setValue(100);
    // Firing as a single shot had reset `running`, so it must be set again to arm the timer.
    timer.running.setValue(true);
    emitChanges();
    EXPECT_TRUE(timer.inList);
    timer.stop();
    emitChanges();
    EXPECT_FALSE(timer.inList);
    EXPECT_FALSE(timer.running.value());
}

TEST_F(TimerTest, ChangingTheIntervalWhileArmedWaitsForTheNextArming)
{
    TimerItem timer;
    timer.interval.setValue(100);
    timer.repeat.setValue(true);
    timer.running.setValue(true);
    emitChanges();
    // The armed deadline stays at 100; the new interval is first used when the timer re-arms at
    // 100, giving 130.
    timer.interval.setValue(30);
    emitChanges();
    EXPECT_EQ(timer.deadline, 100u);
    updateAt(100);
    EXPECT_EQ(timer.deadline, 130u);
}

} // namespace
