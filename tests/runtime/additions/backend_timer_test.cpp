// Oru::Timer on virtual time: repeating calls, a callable that restarts or
// stops its timer, late updates, and the callable's lifetime.
#include "demos/runtime-additions/backend_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using namespace EngineTest;
using Oru::Timer;

// Counts live copies of itself.
struct Counted {
    // Both constructors raise the count and the destructor lowers it, so after a temporary is
    // handed to onTimeout a value of 1 means that only the timer's own copy is left.
    static inline int alive = 0;
    explicit Counted(int *calls) : calls(calls) { ++alive; }
    // Declared by hand because an implicit copy would not be counted while its destructor would
    // be, taking alive below zero. It also suppresses the implicit move, so moves are counted here
    // too.
    Counted(const Counted &other) : calls(other.calls) { ++alive; }
    ~Counted() { --alive; }
    void operator()() const { ++*calls; }
    int *calls;
};

class BackendTimerTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The list head is static and outlives each test, so a timer still linked at the end of
        // one would carry over into the next.
        Oru::Private::RawTimer::activeTimerList = nullptr;
        EngineFixture::TearDown();
    }
};

TEST_F(BackendTimerTest, ARepeatingTimerCallsEveryIntervalUntilStopped)
{
    Timer timer;
    EXPECT_EQ(timer.repeat, 1);
    EXPECT_EQ(timer.interval(), 0);
    std::vector<std::uint64_t> calls;
    timer.onTimeout([&calls, &timer] {
        calls.push_back(TestPlatform::instance().currentTimestamp());
        // Stops from inside its own callable. The run goes on to 5000, so a re-arm after the third
        // call would show up as a fourth entry at 2200.
        if (calls.size() == 3)
            timer.stop();
    });
    timer.setInterval(300);
    platform().setTimestamp(1000);
    timer.start();
    EXPECT_EQ(timer.deadline, 1300u);
    updateAt(1000); // schedules the platform's next update
    platform().runUntil(5000);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{1300, 1600, 1900}));
    EXPECT_EQ(timer.inList, 0);
}

TEST_F(BackendTimerTest, AnArmedTimerKeepsItsDeadlineWhenTheIntervalChanges)
{
    Timer timer;
    timer.setInterval(300);
    updateAt(0);
    timer.start();
    timer.setInterval(50);
    EXPECT_EQ(timer.deadline, 300u);
    timer.start(); // a start re-arms from now
    EXPECT_EQ(timer.deadline, 50u);
}

TEST_F(BackendTimerTest, ACallableThatRestartsTheTimerIsNotArmedTwice)
{
    Timer timer;
    int calls = 0;
    timer.onTimeout([&] {
        ++calls;
        timer.start();
    });
    timer.setInterval(100);
    updateAt(0);
    timer.start();
    updateAt(100);
    EXPECT_EQ(calls, 1);
    // 100 + 100, armed by the callable itself. The repeat that follows the call must notice this
    // and not link the timer again.
    EXPECT_EQ(timer.deadline, 200u);
    EXPECT_EQ(Oru::Private::RawTimer::activeTimerList, &timer);
    EXPECT_EQ(timer.next, nullptr); // linked once
}

TEST_F(BackendTimerTest, ALateUpdateFiresOnceAndReArmsFromNow)
{
    Timer timer;
    int calls = 0;
    timer.onTimeout([&] { ++calls; });
    timer.setInterval(300);
    updateAt(0);
    timer.start();
    // The deadline was 300. The missed calls at 600 and 900 are not made up for: one call is made,
    // and the new deadline is the current time, so the next update fires again even at the same
    // timestamp.
    updateAt(1000); // three intervals late
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer.deadline, 1000u);
    updateAt(1000);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(timer.deadline, 1300u);
}

TEST_F(BackendTimerTest, AReplacedCallableIsDestroyed)
{
    int first = 0;
    int second = 0;
    {
        Timer timer;
        timer.onTimeout(Counted(&first));
        EXPECT_EQ(Counted::alive, 1);
        timer.onTimeout(Counted(&second));
        // Still 1, so storing the second callable destroyed the first one.
        EXPECT_EQ(Counted::alive, 1);
        timer.setInterval(10);
        updateAt(0);
        timer.start();
        updateAt(10);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
    }
    EXPECT_EQ(Counted::alive, 0); // and the timer left the list
    EXPECT_EQ(Oru::Private::RawTimer::activeTimerList, nullptr);
}

TEST(BackendTimerDeathTest, ARepeatingTimerStillLinkedWhenItReArmsIsFatal)
{
    TestPlatform::instance().reset();
    Timer timer;
    Timer other;
    // Makes the timer look linked at the moment the repeat wants to arm it.
    timer.onTimeout([&] { timer.next = &other; });
    timer.setInterval(10);
    timer.start();
    EXPECT_DEATH(Oru::Private::RawTimer::fireExpired(10), AdditionsTest::fatalReport(200, 299));
    timer.next = nullptr;
    // This is a plain TEST without the fixture's TearDown, and the death happened in a child
    // process, so here the timer is still armed and must leave the list before it goes out of
    // scope.
    timer.stop();
}

} // namespace
