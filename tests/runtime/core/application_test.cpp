/*
 * Checks the application's update loop: what one update runs and in which order, when it asks to
 * be woken next, and what exec does before it enters the platform's loop. Test animations, timers
 * and a fake frame pipeline append to the shared steps() log, while the test platform records the
 * calls made to it and supplies virtual time. Updates depend on the application's last update
 * time, so several tests set or advance it before they start anything. The final tests build their
 * own applications to cover the text cache, the single-instance rule and the slow-animation
 * setting.
 */
#include "runtime/core/application.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/core/componentattached.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/core/rawtimer.h"
#include "runtime/core/timer.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using namespace EngineTest;
using Oru::Property;
using Oru::Private::Animation;
using Oru::Private::ComponentAttachedType;
using Oru::Private::RawTimer;
using Oru::Private::Slot;

// Logs the elapsed time along with the tick, so a test can check the delta as well as the order.
// It never ends by itself and has to be stopped before it goes out of scope.
struct LoggingAnimation : Animation {
    LoggingAnimation() : Animation(false) {}
    void doTick() override { steps().push_back("animation " + std::to_string(Oru::Private::Application::self->delta)); }
};

// The deadline is a point in time, not an interval: with 30 it fires in the first update at or
// after 30.
struct LoggingTimer : RawTimer {
    void trigger() override { steps().push_back("timer"); }
};

using ApplicationTest = EngineFixture;

TEST_F(ApplicationTest, OneUpdateRunsAnimationsTimersQueuesRepaintThenSchedules)
{
    LoggingAnimation animation;
    LoggingTimer timer;
    timer.deadline = 30;
    RawTimer::addTimer(&timer);
    // This sets the last update to 10, so the update at 40 gives the animation a delta of 30. Its
    // own log entries are cleared below.
    updateAt(10);
    animation.start();
    steps().clear();
    platform().clearCalls();

    updateAt(40);
    EXPECT_EQ(steps(), (std::vector<std::string>{"animation 30", "timer", "repaint"}));
    // The next update is asked for at 40 + 17 = 57, the step used while something animates but no
    // frame is presented.
    EXPECT_EQ(platform().calls(), (std::vector<std::string>{"scheduleEngineUpdate 57"}));
    EXPECT_EQ(app.lastUpdate, 40u);
    animation.stop(Animation::StopRequested);
}

TEST_F(ApplicationTest, IdleLoopSleepsUntilTheFirstTimerOrForever)
{
    updateAt(5);
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
    LoggingTimer timer;
    timer.deadline = 900;
    RawTimer::addTimer(&timer);
    updateAt(6);
    EXPECT_EQ(platform().scheduledUpdate(), 900u);
    // A negative deadline counts as none.
    RawTimer::removeTimer(&timer);
    // Read as a signed number this is -6.
    timer.deadline = ~std::uint64_t(0) - 5;
    RawTimer::addTimer(&timer);
    app.update(6);
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
    RawTimer::removeTimer(&timer);
}

struct WakeUpCase {
    const char *name;
    bool presenting;      // the repaint presents a frame
    int slowDown;         // animationSlowDown
    unsigned framesSince; // repaints since the last presented frame (when not presenting)
    std::uint64_t timerDeadline;
    std::uint64_t expected; // from t = 1000
};

TEST_F(ApplicationTest, NextWakeUpWhileAnimating)
{
    // A presented frame asks for the next update at once, or 200 later with slow animations,
    // whatever the timers say. Without one, the wait is 17 ms or until an earlier timer. After
    // three repaints since the last frame it is four steps: 1000 + 4 * 17 = 1068.
    const WakeUpCase cases[] = {
        {"presenting: at once", true, 0, 0, NoDeadline, 1000},
        {"presenting, slow animations", true, 200, 0, NoDeadline, 1200},
        {"presenting replaces an earlier timer", true, 0, 0, 1001, 1000},
        {"no frames: the 17 ms step", false, 0, 0, NoDeadline, 1017},
        {"no frames, earlier timer wins", false, 0, 0, 1010, 1010},
        {"three repaints since a frame: four steps", false, 0, 3, NoDeadline, 1068},
    };
    for (const WakeUpCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoggingAnimation animation;
        LoggingTimer timer;
        animation.start();
        if (c.timerDeadline != NoDeadline) {
            timer.deadline = c.timerDeadline;
            RawTimer::addTimer(&timer);
        }
        // The slow-down and the presenting flag are global, so each case sets both and none
        // inherits them from the case before.
        Oru::Private::animationSlowDown = c.slowDown;
        FakeFramePipeline::presenting = c.presenting;
        app.lastPresentedFrame = 0;
        if (c.framesSince) {
            // The last frame was presented framesSince repaints before this update's repaint.
            app.lastPresentedFrame = app.frameCount + 1 - c.framesSince;
            app.frameIntervalMultiplier = 1;
        }
        // The update at 1000 therefore has a delta of 0, and the expected times depend only on the
        // case.
        app.lastUpdate = 1000;
        updateAt(1000);
        EXPECT_EQ(platform().scheduledUpdate(), c.expected);
        if (!c.presenting) {
            EXPECT_EQ(app.lastPresentedFrame, 0u); // the mark is taken
        }
        animation.stop(Animation::StopRequested);
        // Timer and animation are locals, so both leave the application's lists before the next
        // round. The call is also made in the cases that added no timer.
        RawTimer::removeTimer(&timer);
    }
}

TEST_F(ApplicationTest, IsAnimatingLooksBackByTheLargerOfFloorAndMultiplier)
{
    EXPECT_FALSE(app.isAnimating());
    app.frameCount = 10;
    app.lastPresentedFrame = 9;
    EXPECT_FALSE(app.isAnimating()); // 9 > 10 - 1 is false
    // The look-back is now 2, and 9 > 10 - 2 holds.
    app.frameIntervalMultiplier = 2;
    EXPECT_TRUE(app.isAnimating());
    app.frameIntervalMultiplier = 1;
    // The floor of 3 outweighs the multiplier of 1: 7 > 10 - 3 is false, and 8 is the first frame
    // recent enough.
    app.maxRefreshInterval = 3;
    app.lastPresentedFrame = 7;
    EXPECT_FALSE(app.isAnimating());
    app.lastPresentedFrame = 8;
    EXPECT_TRUE(app.isAnimating());
}

TEST_F(ApplicationTest, TimestampOverrideAndDelta)
{
    platform().setTimestamp(77);
    EXPECT_EQ(app.currentTimeStamp(), 77u);
    // The override replaces the platform's clock of 77 in currentTimeStamp until it is set back to
    // null.
    app.timestampOverride = [] { return std::uint64_t(5000); };
    EXPECT_EQ(app.currentTimeStamp(), 5000u);
    updateAt(300);
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
    app.timestampOverride = nullptr;
    // The delta is the low 32 bits of the difference.
    app.lastUpdate = 0x100000000ull;
    app.update(0x100000000ull + 25);
    EXPECT_EQ(app.delta, 25);
}

TEST_F(ApplicationTest, ConstructionResetsTheLanguageAndReadsTheConfiguration)
{
    // The fixture has already built app, so these are the values a fresh application has before
    // any update or exec.
    EXPECT_EQ(*app.settings(), &Oru::Private::Builtins::GlobalKeObject::uiLanguage);
    EXPECT_EQ(Oru::Private::Application::self, &app);
    EXPECT_EQ(app.frameIntervalMultiplier, 1);
    EXPECT_EQ(app.maxRefreshInterval, 1);
    EXPECT_EQ(app.started, 0);
}

struct CompletionLog {
    ComponentAttachedType first, second;
    ComponentAttachedType *late = nullptr;
    static void onFirst(CompletionLog *self)
    {
        steps().push_back("first");
        // A handler that queues another component: emitted in the same call.
        static ComponentAttachedType added;
        static Slot<CompletionLog, void()> addedSlot{nullptr, [](CompletionLog *) { steps().push_back("added"); }};
        added.completed.connect(addedSlot);
        self->late = &added;
    }
    static void onSecond(CompletionLog *) { steps().push_back("second"); }
    Slot<CompletionLog, void()> firstSlot{this, &CompletionLog::onFirst};
    Slot<CompletionLog, void()> secondSlot{this, &CompletionLog::onSecond};
    // Each completed signal gets its slot here, after the slots themselves have been initialized.
    CompletionLog()
    {
        first.completed.connect(firstSlot);
        second.completed.connect(secondSlot);
    }
};

TEST_F(ApplicationTest, ExecBringsTheTreeUpToDateOnceThenEntersThePlatformLoop)
{
    // Set so that the check after exec can show that exec itself turns Behaviors on.
    Oru::Private::allBehaviorDisabled = true;
    CompletionLog components; // second is at the front of the list
    Oru::Private::Items::Timer timer;
    timer.interval.setValue(40);
    timer.running.setValue(true); // armed when exec emits the change events
    // The other entries of the fake pipeline are kept; only the layout step is replaced, to make
    // it show in the log.
    Oru::Private::FramePipeline frames = FakeFramePipeline::entries();
    frames.runLayouts = [] {
        steps().push_back("layout");
        return true;
    };
    FakeFramePipeline::wire(frames);
    platform().setTimestamp(500);
    int loops = 0;
    // The handler returns at once, so exec comes back here instead of staying in a loop.
    platform().setExecHandler([&] { ++loops; });

    app.exec();
    EXPECT_FALSE(Oru::Private::allBehaviorDisabled);
    // The timer is armed inside exec, at the platform time of 500, hence 500 + 40.
    EXPECT_EQ(timer.deadline, 540u);
    EXPECT_EQ(steps(), (std::vector<std::string>{"second", "first", "added", "layout", "repaint", "repaint"}));
    EXPECT_EQ(app.lastUpdate, 500u);
    // The time before exec does not count as elapsed, so an animation would not jump by 500 ms in
    // its first update.
    EXPECT_EQ(app.delta, 0);
    EXPECT_EQ(app.started, 1);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(platform().calls().back(), "exec");

    steps().clear();
    app.exec(); // only enters the loop again
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(loops, 2);
}

// Counts what a Behavior's animated property goes through.
struct Scene {
    Property<int> x{0};
    Oru::Private::BehaviorLight<int> behavior;
    Oru::Private::NumberAnimation<int> slide;
    Oru::Private::Items::Timer ticker;
    int ticks = 0;
    static void onTick(Scene *self)
    {
        ++self->ticks;
        // This reads the animated value, not the last target. The 100 ms slide is over before the
        // next tick 200 ms later, so the read gives 0, 100 and 200; during a slide it would add to
        // a value in between.
        self->x.setValue(self->x.value() + 100);
    }
    Slot<Scene, void()> tickSlot{this, &Scene::onTick};
};

TEST_F(ApplicationTest, TimerAnimationAndBehaviorProgressUnderThePlatformLoop)
{
    Oru::Private::allBehaviorDisabled = true;
    Scene scene;
    scene.slide.duration.setValue(100);
    scene.slide.setProperty(&scene.x);
    scene.behavior.setAnimation(&scene.slide);
    scene.behavior.installOn(scene.x);
    scene.ticker.interval.setValue(200);
    scene.ticker.repeat.setValue(true);
    scene.ticker.running.setValue(true);
    scene.ticker.triggered.connect(scene.tickSlot);

    std::vector<int> xs;
    FakeFramePipeline::afterRepaint = [&] { xs.push_back(scene.x.value()); };
    // Ticks fall at 200, 400 and 600. Stopping at 750 lets the third slide finish and comes before
    // a fourth tick at 800.
    platform().setExecHandler([&] { platform().runUntil(750); });
    app.exec();

    ::testing::Message trace;
    // The recorded values become part of any failure message below.
    for (int v : xs)
        trace << v << " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(scene.ticks, 3);
    EXPECT_EQ(scene.x.value(), 300);
    // The Behavior slid each step in 17 ms frames rather than jumping (the
    // first two repaints are exec's). Each run starts where the last ended:
    // the 2 ms overshoot of a finished run is not carried into the next one.
    EXPECT_EQ(xs, (std::vector<int>{0,   0,   0,   17,  34,  51,  68,  85,  100, 100, 117, 134,
                                    151, 168, 185, 200, 200, 217, 234, 251, 268, 285, 300}));
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    // The ticker repeats, so it has to be stopped before the scene that owns it goes away.
    scene.ticker.stop();
}

TEST_F(ApplicationTest, UpdateEngineWithoutAnApplicationDoesNothing)
{
    // The pointer is put back before the fixture destroys its application, which aborts if self is
    // not that application.
    Oru::Private::Application *saved = Oru::Private::Application::self;
    Oru::Private::Application::self = nullptr;
    Oru::PlatformInterface::updateEngine(10);
    Oru::Private::Application::self = saved;
    EXPECT_EQ(FakeFramePipeline::repaints, 0);
    EXPECT_TRUE(platform().calls().empty());
}

TEST_F(ApplicationTest, RootItemAndRepaintGoThroughTheFramePipeline)
{
    // Static, so the lambdas below can write to them without capturing anything.
    static Oru::Private::Items::Application *installed = nullptr;
    static Oru::Private::Items::ItemBase *wrapped = nullptr;
    Oru::Private::FramePipeline frames = FakeFramePipeline::entries();
    frames.installApplicationItem = [](Oru::Private::Application &, Oru::Private::Items::Application *root) {
        installed = root;
    };
    frames.setRootItem = [](Oru::Private::Application &, Oru::Private::Items::ItemBase *root) { wrapped = root; };
    FakeFramePipeline::wire(frames);
    // Made-up addresses are enough because the replaced entries only store the pointers; nothing
    // may dereference them.
    auto *appItem = reinterpret_cast<Oru::Private::Items::Application *>(std::uintptr_t(0x1000));
    auto *plainItem = reinterpret_cast<Oru::Private::Items::ItemBase *>(std::uintptr_t(0x2000));
    // The cast calls the base class's setRootItem, which passes an application item to
    // installApplicationItem; the call on app below passes a plain item to the setRootItem entry.
    static_cast<Oru::Private::Application &>(app).setRootItem(appItem);
    EXPECT_EQ(app.rootItem, appItem);
    EXPECT_EQ(installed, appItem);
    app.setRootItem(plainItem);
    EXPECT_EQ(wrapped, plainItem);
    app.repaint();
    EXPECT_EQ(FakeFramePipeline::repaints, 1);
}

TEST(ApplicationTextCacheTest, SetUpAndReleasedOnlyWhenTheConfigurationEnablesIt)
{
    using Oru::Testing::TestPlatform;
    TestPlatform::instance().reset();
    // Static for the captureless lambdas, and cleared because it would otherwise keep entries from
    // an earlier run in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    Oru::Private::installRuntime(
        Oru::Private::TextBuild{&Oru::Private::resolveFontEnginePlainly,
                                [](std::int32_t size) { calls.push_back("setUp " + std::to_string(size)); },
                                [] { calls.push_back("release"); }});
    {
        Oru::Application enabled;
    }
    // The second application is built and destroyed with the cache off and must add neither call
    // to the log.
    TestPlatform::configuration().textCacheEnabled = 0;
    {
        Oru::Application disabled;
    }
    Oru::Private::uninstallRuntime();
    TestPlatform::instance().reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"setUp 262144", "release"}));
}

TEST(ApplicationDeathTest, OnlyOneApplicationAndOnlyItMayBeDestroyed)
{
    Oru::Testing::TestPlatform::instance().reset();
    // Each block runs in a child process, so the second application and the cleared self pointer
    // leave this process untouched. The expected text includes a line number and has to follow the
    // message the runtime prints.
    EXPECT_DEATH(
        {
            Oru::Application first;
            Oru::Application second;
        },
        "Core::9, line: 321");
    EXPECT_DEATH(
        {
            Oru::Application first;
            Oru::Private::Application::self = nullptr;
        },
        "Core::10, line: 339");
}

TEST(ApplicationSlowAnimationsDeathTest, EnvironmentVariableSetsTheSlowDownOnce)
{
    // In this style the child starts the test program afresh, so an answer kept by earlier
    // applications in this process cannot decide the result.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORU_DEBUG_SLOW_ANIMATIONS", "", 1);
            Oru::Private::animationSlowDown = -1;
            {
                Oru::Application first;
            }
            unsetenv("ORU_DEBUG_SLOW_ANIMATIONS");
            Oru::Private::animationSlowDown = -1;
            {
                Oru::Application second;
            } // the answer is kept from the first check
            std::exit(Oru::Private::animationSlowDown == 200 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The unset case needs a child of its own, because in the one above the kept answer would
    // still be 200. The exit code carries the result back.
    EXPECT_EXIT(
        {
            unsetenv("ORU_DEBUG_SLOW_ANIMATIONS");
            Oru::Private::animationSlowDown = -1;
            {
                Oru::Application only;
            }
            std::exit(Oru::Private::animationSlowDown == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
