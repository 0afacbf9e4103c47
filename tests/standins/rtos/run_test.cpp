// Whole runs: a long program on virtual time, repeatability, the all-blocked
// report, and ending a run with tasks still blocked.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/standins/rtos/no_sleep_probe.h"
#include "tests/standins/rtos/task_helpers.h"

using namespace RtosTest;
using ::testing::HasSubstr;

namespace {

class Runs : public RtosFixture
{
};

// At file scope because vblank and the two task lambdas share them without captures.
// startTenSecondProgram creates both anew for each run.
SemaphoreHandle_t frameSemaphore;
QueueHandle_t workQueue;

void vblank()
{
    BaseType_t woken = pdFALSE;
    xSemaphoreGiveFromISR(frameSemaphore, &woken);
    // The interrupt is one-shot, so the handler books its successor. Handlers run at their due
    // time here, so times stay exact multiples of 16667: 16667, 33334, and so on up to 9,983,533,
    // the 599th and last one inside ten seconds.
    RtosSim::addTimedInterrupt(RtosSim::nowUs() + 16667, 88, vblank);
}

// Ten seconds of a GUI-like program: a frame loop on a 60 Hz interrupt, a
// worker feeding it through a queue, and the timer task waiting.
void startTenSecondProgram()
{
    frameSemaphore = xSemaphoreCreateBinary();
    workQueue = xQueueCreate(4, sizeof(std::uint32_t));
    RtosSim::addTimedInterrupt(16667, 88, vblank);
    spawn("Gui", 4, [] {
        unsigned frames = 0;
        for (;;) {
            // Twenty ticks of 1 ms outlast the 16.667 ms period, so the interrupt ends the wait
            // before the timeout. A timeout would still drain the queue but not count a frame.
            if (xSemaphoreTake(frameSemaphore, 20) == pdPASS)
                ++frames;
            std::uint32_t work = 0;
            // A zero wait empties the queue and returns to the semaphore. At most three items
            // arrive between frames (two gaps can total 7 + 8 = 15 ms), so four slots are enough.
            while (xQueueReceive(workQueue, &work, 0) == pdPASS)
                RtosSim::note("work " + std::to_string(work) + " at frame " + std::to_string(frames));
        }
    });
    spawn("Worker", 3, [] {
        for (std::uint32_t n = 0;; ++n) {
            // Delays cycle through 7, 8, 9, 10 and 11 ticks: five items every 45 ms, or about
            // 1,100 in ten seconds.
            vTaskDelay(7 + n % 5);
            xQueueSend(workQueue, &n, 0);
        }
    });
    // Neither body returns and vblank keeps rearming, so this limit is what ends the run.
    RtosSim::setRunLimitMs(10000);
}

void endTenSecondProgram()
{
    // Called before the trace is read in both runs, so the two traces cover the same calls.
    vSemaphoreDelete(frameSemaphore);
    vQueueDelete(workQueue);
}

TEST_F(Runs, TenVirtualSecondsRunWithoutRealSleepsAndRepeatBitForBit)
{
    // The probe must see what it is meant to catch.
    NoSleepProbe::arm();
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, std::chrono::microseconds(1));
    // One count for sleep_for and one for the timed wait. An assertion, because the zero expected
    // below means nothing if the probe misses real sleeps.
    ASSERT_EQ(NoSleepProbe::disarm(), 2);

    startTenSecondProgram();
    NoSleepProbe::arm();
    vTaskStartScheduler();
    EXPECT_EQ(NoSleepProbe::disarm(), 0);
    endTenSecondProgram();
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::TimeLimit);
    EXPECT_EQ(RtosSim::lastRun().endUs, 10'000'000u);
    // A copy, since the reset below starts a new trace. The size check keeps the comparison from
    // passing on two nearly empty traces.
    const std::vector<std::string> first = RtosSim::trace();
    EXPECT_GT(first.size(), 3000u);

    RtosSim::reset();
    startTenSecondProgram();
    vTaskStartScheduler();
    endTenSecondProgram();
    EXPECT_EQ(RtosSim::trace(), first);
}

TEST_F(Runs, WhenEveryTaskWaitsForeverTheRunEndsWithAReportOfEachWait)
{
    static SemaphoreHandle_t never;
    static QueueHandle_t named;
    never = xSemaphoreCreateBinary();
    named = xQueueCreate(2, 8);
    // The registered name is what the report prints for this queue; the unregistered semaphore
    // appears with a # number instead.
    vQueueAddToRegistry(named, "work");
    spawn("Gui", 4, [] { xSemaphoreTake(never, portMAX_DELAY); });
    spawn("Worker", 2, [] {
        char item[8];
        // Gui blocks at time 0 and Worker at 30 ms, after which nothing can wake anyone. That
        // gives endUs its 30000.
        vTaskDelay(30);
        xQueueReceive(named, item, portMAX_DELAY);
    });
    testing::internal::CaptureStderr();
    vTaskStartScheduler();
    const std::string printed = testing::internal::GetCapturedStderr();
    const RtosSim::RunResult run = RtosSim::lastRun();
    EXPECT_EQ(run.end, RtosSim::RunEnd::AllBlocked);
    EXPECT_EQ(run.endUs, 30000u);
    EXPECT_THAT(run.report, HasSubstr("[30.000 ms] every task waits forever and no interrupt is due"));
    EXPECT_THAT(run.report, HasSubstr("\"Gui\" (priority 4) waits forever to take semaphore #"));
    EXPECT_THAT(run.report, HasSubstr("\"Worker\" (priority 2) waits forever to receive from queue \"work\""));
    EXPECT_THAT(run.report, HasSubstr("\"Tmr Svc\" (priority 4) waits forever to receive from queue \"TmrQ\""));
    EXPECT_EQ(printed, run.report);
    vSemaphoreDelete(never);
    vQueueDelete(named);
}

// Lives on a task's stack, so the count rises only if the body is left by unwinding or return. The
// counter is static to outlast the task, and atomic because task threads and the test thread use
// it.
struct Witness {
    ~Witness() { ++destroyed; }
    static inline std::atomic<int> destroyed{0};
};

// Destroyed when its thread exits, whichever way.
struct ThreadExitWitness {
    ~ThreadExitWitness() { ++exited; }
    static inline std::atomic<int> exited{0};
};

TEST_F(Runs, EndingARunWithBlockedTasksUnwindsThemAndTheNextRunStartsClean)
{
    static SemaphoreHandle_t never;
    never = xSemaphoreCreateBinary();
    Witness::destroyed = 0;
    ThreadExitWitness::exited = 0;
    spawn("Stuck", 3, [] {
        // Constructed when this thread gets here and destroyed when the thread exits, which shows
        // the end of the thread apart from the unwinding of its stack.
        thread_local ThreadExitWitness exitWitness;
        (void)exitWitness;
        Witness witness;
        xSemaphoreTake(never, portMAX_DELAY);
        ADD_FAILURE() << "a blocked task came back after its run";
    });
    // Keeps a timeout pending, so the run reaches its 100 ms limit rather than ending as
    // AllBlocked.
    spawn("Ticker", 1, [] {
        thread_local ThreadExitWitness exitWitness;
        (void)exitWitness;
        for (;;)
            vTaskDelay(10);
    });
    RtosSim::setRunLimitMs(100);
    vTaskStartScheduler();
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::TimeLimit);
    EXPECT_EQ(Witness::destroyed, 1) << "the blocked task's stack was unwound";
    EXPECT_EQ(ThreadExitWitness::exited, 2) << "both task threads have ended";
    EXPECT_EQ(uxTaskGetNumberOfTasks(), 0u);

    RtosSim::reset();
    EXPECT_EQ(RtosSim::nowUs(), 0u);
    spawn("Again", 1, [] {
        vTaskDelay(2);
        // Would be 102 if the first run's 100 ms had carried over.
        EXPECT_EQ(xTaskGetTickCount(), 2u);
    });
    vTaskStartScheduler();
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::NoTasksLeft);
    EXPECT_EQ(RtosSim::tasks().front().name, "Again");
    vSemaphoreDelete(never);
}

TEST_F(Runs, TasksNeverStartedEndAtReset)
{
    // The body fails the test if it runs at all, so reset has to discard the task without starting
    // it.
    spawn("Never", 1, [] { ADD_FAILURE() << "ran without a scheduler"; });
    RtosSim::reset();
    EXPECT_TRUE(RtosSim::tasks().empty());
}

TEST_F(Runs, DeletingATaskEndsItWhereverItWaits)
{
    static TaskHandle_t victim;
    static SemaphoreHandle_t never;
    never = xSemaphoreCreateBinary();
    victim = spawn("Victim", 1, [] { xSemaphoreTake(never, portMAX_DELAY); });
    spawn("Killer", 2, [] {
        // Killer has the higher priority and runs first. The delay lets Victim reach its
        // semaphore, so the deletion hits a blocked task and not one yet to start.
        vTaskDelay(5);
        vTaskDelete(victim);
        RtosSim::note("deleted");
        // A null handle means the calling task, so the call does not return and the next note must
        // be missing from the trace.
        vTaskDelete(nullptr);
        RtosSim::note("not reached");
    });
    RtosSim::setRunLimitMs(50);
    vTaskStartScheduler();
    EXPECT_THAT(notes(), testing::ElementsAre("deleted"));
    // Only the timer task was left.
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::NoTasksLeft);
    vSemaphoreDelete(never);
}

} // namespace
