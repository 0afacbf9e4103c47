// The interrupt handler image's start on the simulated RM68200 board inside
// the test program (each run in a child process): the rectangle's path, a
// press on the screen, and posts to HWButtonInput from a task and from an
// interrupt handler, which the image itself leaves to its users. Everything
// runs on virtual time: an observer task of higher priority than the GUI
// task samples the tree and posts between the engine's updates.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demos/demo_interrupt_handler/hwbuttoninput.h"
#include "demos/demo_interrupt_handler/interrupt_handler.h"
#include "demos/demo_interrupt_handler/interrupt_handler_tasks.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "platform/board/board_variant.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

namespace {

interrupt_handler *rootObject = nullptr;

constexpr int kScreenWidth = 720;
constexpr int kPathSamples = 160;
constexpr std::uint64_t kPathStartMs = 1005;
// An interrupt number of the board (a GPIO line's combined handler).
constexpr int kButtonException = 16 + 80;

struct Shared {
    int finished;
    // x and the timer's triggers since the first sample.
    int path[kPathSamples], pathTriggers[kPathSamples];
    int pathRunning;
    std::uint32_t pressedColor, releasedColor, rectColorPressed;
    // Task posts: stopped (x twice) then resumed (x twice).
    int stoppedRunning, stoppedX[2], resumedRunning, resumedX[2], resumedTriggers;
    // Six posts before a drain.
    int deliveredBySix, runningAfterSix;
    // A post from an interrupt handler.
    int deliveredByInterrupt, lastValue, runningAfterInterrupt;
};

Shared *shared = nullptr;
int delivered = 0;
int lastValue = 0;

void onButtonEvent(int *, int value)
{
    ++delivered;
    lastValue = value;
}
int slotOwner = 0;
Oru::Private::Slot<int, void(int)> countingSlot(&slotOwner, &onButtonEvent);
int triggers = 0;
void onTriggered(int *)
{
    ++triggers;
}
Oru::Private::Slot<int, void()> triggerSlot(&slotOwner, &onTriggered);

void delayUntilMs(std::uint64_t ms)
{
    vTaskDelay(pdMS_TO_TICKS(ms) - xTaskGetTickCount());
}

int rectX()
{
    return rootObject->rect.x.value();
}

void observerTask(void *)
{
    delayUntilMs(kPathStartMs);
    HWButtonInput &input = Oru::Singleton<HWButtonInput>::instance();
    input.buttonEvent.connect(countingSlot);
    rootObject->timer.triggered.connect(triggerSlot);

    // Without a poster the rectangle runs.
    shared->pathRunning = 1;
    for (int i = 0; i < kPathSamples; ++i) {
        delayUntilMs(kPathStartMs + i * 10);
        shared->path[i] = rectX();
        shared->pathTriggers[i] = triggers;
        shared->pathRunning &= rootObject->timer.running.value() ? 1 : 0;
    }

    // A press held for 200 ms.
    McuSim::setTouchScript({{2700, true, 360, 300}, {2900, false, 360, 300}});
    delayUntilMs(2800);
    shared->pressedColor = rootObject->color.value().value;
    shared->rectColorPressed = rootObject->rect.color.value().value;
    delayUntilMs(3000);
    shared->releasedColor = rootObject->color.value().value;

    // From a task: any int stops the rectangle, the next resumes it.
    delayUntilMs(3100);
    input.postEvent(1);
    delayUntilMs(3150);
    shared->stoppedRunning = rootObject->timer.running.value();
    shared->stoppedX[0] = rectX();
    delayUntilMs(3250);
    shared->stoppedX[1] = rectX();
    input.postEvent(2);
    delayUntilMs(3355);
    shared->resumedRunning = rootObject->timer.running.value();
    shared->resumedX[0] = rectX();
    const int resumedAt = triggers;
    delayUntilMs(3455);
    shared->resumedX[1] = rectX();
    shared->resumedTriggers = triggers - resumedAt;

    // Six posts before the GUI task drains: five arrive.
    delayUntilMs(3500);
    const int before = delivered;
    for (int e = 10; e < 16; ++e)
        input.postEvent(e);
    delayUntilMs(3600);
    shared->deliveredBySix = delivered - before;
    shared->runningAfterSix = rootObject->timer.running.value();
    input.postEvent(3); // running again

    // From an interrupt handler, where task-level calls are refused.
    delayUntilMs(3700);
    const int beforeInterrupt = delivered;
    RtosSim::addTimedInterrupt(3750 * 1000, kButtonException,
                               [] { Oru::Singleton<HWButtonInput>::instance().postEventFromInterrupt(9); });
    delayUntilMs(3850);
    shared->deliveredByInterrupt = delivered - beforeInterrupt;
    shared->lastValue = lastValue;
    shared->runningAfterInterrupt = rootObject->timer.running.value();
}

void childRun()
{
    Oru::Platform::selectBoardVariant(Oru::Platform::rm68200Board);
    Oru::Platform::bootBoard();
    if (xTaskCreate(observerTask, "observer", 2048, nullptr, 5, nullptr) != pdPASS)
        std::_Exit(3);
    RtosSim::setRunLimitMs(3900);
    InterruptHandler::startGuiTask();
    shared->finished = 1;
}

const Shared &boardRun()
{
    static const Shared result = Quiver::Testing::runInChild<Shared>([](Shared &s) {
        shared = &s;
        childRun();
    });
    EXPECT_EQ(result.finished, 1);
    return result;
}

int step(int x)
{
    return interrupt_handler::remainder(x + 50 + 5, kScreenWidth + 50) - 50;
}

int steps(int x, int n)
{
    for (int i = 0; i < n; ++i)
        x = step(x);
    return x;
}

TEST(InterruptHandler, TheRectangleCrossesTheScreenIn143TicksAndACycleIs154)
{
    int x = steps(0, 143);
    EXPECT_EQ(x, 715);
    const int next[] = {-50, -45, -40};
    for (const int expected : next) {
        x = step(x);
        EXPECT_EQ(x, expected);
    }
    EXPECT_EQ(steps(x, 154 - 146), 0) << "one cycle";
    EXPECT_EQ(steps(0, 153), -5);
}

TEST(InterruptHandler, TheScriptRemainderKeepsTheDividendsSign)
{
    const struct {
        int dividend, divisor, result;
    } cases[] = {{7, 3, 1}, {-7, 3, -1}, {7, -3, 1},       {-7, -3, -1},
                 {5, 0, 5}, {-5, 0, -5}, {INT_MIN, -1, 0}, {4, -1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(interrupt_handler::remainder(c.dividend, c.divisor), c.result) << c.dividend << " % " << c.divisor;
}

TEST(InterruptHandler, WithoutAPosterEveryTimerTickMovesTheRectangleOneStep)
{
    const Shared &r = boardRun();
    EXPECT_TRUE(r.pathRunning);
    // A tick late by more than its period is not replayed: count the ticks.
    EXPECT_GT(r.pathTriggers[kPathSamples - 1], 50);
    for (int i = 1; i < kPathSamples; ++i)
        EXPECT_EQ(r.path[i], steps(r.path[0], r.pathTriggers[i])) << i;
}

TEST(InterruptHandler, PressingTurnsTheBackgroundYellowAndReleasingWhite)
{
    const Shared &r = boardRun();
    EXPECT_EQ(r.pressedColor, 0xFFFFFF00u);
    EXPECT_EQ(r.releasedColor, 0xFFFFFFFFu);
    EXPECT_EQ(r.rectColorPressed, 0xFF000000u);
}

TEST(InterruptHandler, APostStopsTheRectangleAndTheNextResumesIt)
{
    const Shared &r = boardRun();
    EXPECT_FALSE(r.stoppedRunning);
    EXPECT_EQ(r.stoppedX[0], r.stoppedX[1]);
    EXPECT_TRUE(r.resumedRunning);
    EXPECT_GT(r.resumedTriggers, 0);
    EXPECT_EQ(r.resumedX[1], steps(r.resumedX[0], r.resumedTriggers));
}

TEST(InterruptHandler, SixPostsBeforeADrainDeliverFive)
{
    const Shared &r = boardRun();
    EXPECT_EQ(r.deliveredBySix, 5);
    // Five toggles from running.
    EXPECT_FALSE(r.runningAfterSix);
}

TEST(InterruptHandler, APostFromAnInterruptHandlerArrives)
{
    const Shared &r = boardRun();
    EXPECT_EQ(r.deliveredByInterrupt, 1);
    EXPECT_EQ(r.lastValue, 9);
    EXPECT_FALSE(r.runningAfterInterrupt);
}

TEST(InterruptHandlerDeathTest, ATaskLevelPostFromAnInterruptIsRefused)
{
    EXPECT_DEATH(
        {
            Oru::Platform::selectBoardVariant(Oru::Platform::rm68200Board);
            Oru::Platform::bootBoard();
            RtosSim::addTimedInterrupt(200 * 1000, kButtonException,
                                       [] { Oru::Singleton<HWButtonInput>::instance().postEvent(1); });
            RtosSim::setRunLimitMs(400);
            InterruptHandler::startGuiTask();
        },
        "task-level call, made inside interrupt");
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static interrupt_handler root;
    rootObject = &root;
    return &root;
}

// The image has no segment images.
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};
