// An image's start-up and its GUI task on the simulated board with a small
// Rectangle scene: the static construction's order, the tasks after start,
// a failed task creation, and, with the clock started 100 ms before the
// 32-bit millisecond tick wraps, a 50 ms repeating Timer across the wrap and
// a 2 s animation of a Rectangle through the GPU engine over 120 vertical
// blanks. Each run happens in a child process (one application per process,
// as on the board) and hands its records back through shared memory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"
#include "runtime/items/item.h"
#include "runtime/items/rectangle.h"
#include "runtime/platforminterface/platformcontext.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/queue.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

// An image without asset segments.
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};

namespace {

using Oru::PlatformInterface::Rgba32;

constexpr std::uint64_t WrapMs = std::uint64_t(1) << 32;
constexpr std::uint64_t StartMs = WrapMs - 100;
constexpr std::uint64_t RunMs = 2400;
static_assert(StartMs + RunMs > WrapMs + 2000);
constexpr int BoxY = 100;
constexpr int MaxTriggers = 64;
constexpr int MaxBlanks = 200;

struct TaskRecord {
    char name[16];
    unsigned priority;
    std::uint32_t stackDepth;
};

struct Shared {
    int finished;
    int taskCount;
    TaskRecord tasks[8];
    int timerQueueLength; // while running; -1 without a "TmrQ"
    char staticSteps[512];
    int triggers;
    std::uint64_t triggerUs[MaxTriggers];
    int blanks;
    std::uint64_t blank[MaxBlanks];
    int boxLeft[MaxBlanks]; // the box's left edge in the composed frame, -1 when absent
};

Shared *shared = nullptr;

// Item { Rectangle { id: background; 540 x 960; black }
//        Rectangle { id: box; y: 100; 60 x 60; red
//                    NumberAnimation on x { from: 0; to: 240; duration: 2000 } }
//        Timer { interval: 50; running: true; repeat: true } }
class WrapScene : public Oru::Private::Items::Item
{
public:
    WrapScene() : tickSlot(this, &WrapScene::ticked)
    {
        using Oru::Private::Items::ItemBase;
        width.setValue(540);
        height.setValue(960);
        ItemBase::appendChild(this, &background);
        background.width.setValue(540);
        background.height.setValue(960);
        background.color.setValue(Rgba32(0xFF000000u));
        ItemBase::appendChild(this, &box);
        box.y.setValue(BoxY);
        box.width.setValue(60);
        box.height.setValue(60);
        box.color.setValue(Rgba32(0xFFFF0000u));
        animation.setParentObject(this);
        animation.from.setValue(0);
        animation.to.setValue(240);
        animation.duration.setValue(2000);
        animation.on(&box.x);
        tick.triggered.connect(tickSlot);
        tick.setParentObject(this);
        tick.interval.setValue(50);
        tick.repeat.setValue(true);
        tick.running.setValue(true);
    }

    Oru::Private::Items::Rectangle background;
    Oru::Private::Items::Rectangle box;
    Oru::Private::NumberAnimation<int> animation;
    Oru::Private::Items::Timer tick;

private:
    static void ticked(WrapScene *)
    {
        if (shared->triggers == 0) {
            QueueHandle_t timerQueue = RtosSim::findQueue("TmrQ");
            shared->timerQueueLength =
                timerQueue ? int(uxQueueSpacesAvailable(timerQueue) + uxQueueMessagesWaiting(timerQueue)) : -1;
        }
        if (shared->triggers < MaxTriggers)
            shared->triggerUs[shared->triggers++] = RtosSim::nowUs();
    }
    Oru::Private::Slot<WrapScene, void()> tickSlot;
};

void recordFrame(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)
{
    if (shared->blanks >= MaxBlanks || height <= BoxY + 30)
        return;
    int left = -1;
    const std::uint8_t *row = rgb + std::size_t(BoxY + 30) * width * 3;
    for (int x = 0; x < width; ++x)
        if (row[x * 3] > 200 && row[x * 3 + 1] < 50) {
            left = x;
            break;
        }
    shared->blank[shared->blanks] = blank;
    shared->boxLeft[shared->blanks] = left;
    ++shared->blanks;
}

// main's steps.
void childRun()
{
    std::string steps;
    for (const std::string &step : Oru::Platform::staticConstructionSteps())
        steps += step + ";";
    std::snprintf(shared->staticSteps, sizeof shared->staticSteps, "%s", steps.c_str());
    RtosSim::setClockUs(StartMs * 1000);
    Oru::Platform::bootBoard();
    McuSim::setFrameHook(recordFrame);
    Oru::Platform::createGuiTask();
    RtosSim::setRunLimitMs(StartMs + RunMs);
    Oru::Platform::startScheduler();
    for (const RtosSim::TaskInfo &task : RtosSim::tasks()) {
        if (shared->taskCount == 8)
            break;
        TaskRecord &t = shared->tasks[shared->taskCount++];
        std::snprintf(t.name, sizeof t.name, "%s", task.name.c_str());
        t.priority = task.priority;
        t.stackDepth = task.stackDepth;
    }
    shared->finished = 1;
}

Shared run()
{
    return Quiver::Testing::runInChild<Shared>([](Shared &s) {
        shared = &s;
        childRun();
    });
}

// One run serves every test of it.
const Shared &runOnce()
{
    static const Shared result = run();
    return result;
}

TEST(GuiTask, StaticConstructionRunsInOrderAndTheTasksStartAtTheirDepths)
{
    const Shared &r = runOnce();
    ASSERT_EQ(r.finished, 1);
    EXPECT_STREQ(r.staticSteps, "non-cacheable heap;observers and gpu cache;touch event queue;rand seed;"
                                "runtime globals;image alignment;console, Ke, uiLanguage;text statics;"
                                "current file dir;");
    // Then the GPU driver's own "queue_task".
    ASSERT_EQ(r.taskCount, 4);
    EXPECT_STREQ(r.tasks[3].name, "queue_task");
    const struct {
        const char *name;
        unsigned priority;
        std::uint32_t depth;
    } expected[] = {{"Oru_Thread", 4, 0x8000}, {"IDLE", 0, 256}, {"Tmr Svc", 4, 512}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(r.tasks[i].name, expected[i].name);
        EXPECT_EQ(r.tasks[i].priority, expected[i].priority) << expected[i].name;
        EXPECT_EQ(r.tasks[i].stackDepth, expected[i].depth) << expected[i].name;
    }
    EXPECT_EQ(r.timerQueueLength, 10);
}

TEST(GuiTask, AFailedTaskCreationPrintsItsTextAndEndsTheRun)
{
    const std::string out = ::testing::TempDir() + "gui_task_failed_creation.txt";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen(out.c_str(), "w", stdout))
            std::_Exit(3);
        Oru::Platform::bootBoard();
        RtosSim::failTaskCreation(0);
        Oru::Platform::createGuiTask();
        std::_Exit(0); // not reached: the board stops
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Task creation failed!.\r\n");
    std::remove(out.c_str());
}

TEST(GuiTask, ATimerKeepsFiringAcrossTheTickWrapAndA2sAnimationTakes120Blanks)
{
    const Shared &r = runOnce();
    ASSERT_EQ(r.finished, 1);

    // The 50 ms timer, armed before the wrap: every deadline 50 ms after the
    // last (the last ones fire on the millisecond, once the animation no
    // longer ties updates to frames), each fired within a frame of it.
    ASSERT_GE(r.triggers, 44);
    const std::uint64_t lastUs = r.triggerUs[r.triggers - 1];
    const std::uint64_t firstDeadlineUs = lastUs - std::uint64_t(r.triggers - 1) * 50000;
    EXPECT_LT(firstDeadlineUs - 50000, WrapMs * 1000) << "armed before the wrap";
    for (int i = 0; i < r.triggers; ++i) {
        const std::uint64_t deadlineUs = firstDeadlineUs + std::uint64_t(i) * 50000;
        EXPECT_GE(r.triggerUs[i], deadlineUs) << i;
        EXPECT_LT(r.triggerUs[i], deadlineUs + 16667) << i;
    }
    EXPECT_GT(lastUs, (WrapMs + 2000) * 1000);

    // The box in the composed frames: it moves at every blank of the
    // animation's 2 s and stands still after it, at the end value.
    ASSERT_GT(r.blanks, 130);
    int first = -1, last = -1, changes = 0;
    for (int i = 1; i < r.blanks; ++i) {
        EXPECT_EQ(r.blank[i], r.blank[i - 1] + 1) << "a frame at every blank";
        if (r.boxLeft[i] != r.boxLeft[i - 1] && r.boxLeft[i - 1] >= 0) {
            if (first < 0)
                first = i;
            last = i;
            ++changes;
        }
    }
    ASSERT_GE(first, 0) << "the box never moved";
    EXPECT_NEAR(last - first + 1, 120, 2);
    EXPECT_NEAR(changes, 120, 2);
    EXPECT_EQ(r.boxLeft[r.blanks - 1], 240);
    EXPECT_EQ(r.boxLeft[r.blanks - 1], r.boxLeft[last]);
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static WrapScene root;
    return &root;
}
