// Who runs when: priorities, FIFO among equals, hand-over at gives, and the
// virtual clock that moves only while every task is blocked.
#include <atomic>

#include "tests/standins/rtos/task_helpers.h"

using namespace RtosTest;
using ::testing::ElementsAre;

namespace {

class Scheduling : public RtosFixture
{
};

TEST_F(Scheduling, HigherPriorityRunsFirstAndEqualPrioritiesTakeTurnsInCreationOrder)
{
    spawn("A", 2, [] {
        RtosSim::note("A1");
        // Yielding puts A behind its equal B. The order is High, then A1, yield, B1, yield, A2; A
        // ends, B2 follows, and Low runs once both are gone.
        taskYIELD();
        RtosSim::note("A2");
    });
    spawn("B", 2, [] {
        RtosSim::note("B1");
        taskYIELD();
        RtosSim::note("B2");
    });
    spawn("High", 3, [] { RtosSim::note("High"); });
    spawn("Low", 1, [] { RtosSim::note("Low"); });
    vTaskStartScheduler();
    EXPECT_THAT(notes(), ElementsAre("High", "A1", "B1", "A2", "B2", "Low"));
}

TEST_F(Scheduling, AGiveThatReadiesAHigherPriorityHandsOverAtOnceAndALowerOneWaits)
{
    static SemaphoreHandle_t toHigh, toLow;
    toHigh = xSemaphoreCreateBinary();
    toLow = xSemaphoreCreateBinary();
    spawn("Mid", 2, [] {
        RtosSim::note("mid gives high");
        // High ran first and is blocked on toHigh, so the switch happens inside this call, before
        // Mid's next note.
        xSemaphoreGive(toHigh);
        RtosSim::note("mid gives low");
        // Low has not run yet, as Mid outranks it. The binary semaphore holds the give until Low
        // finally takes it without blocking.
        xSemaphoreGive(toLow);
        RtosSim::note("mid done");
    });
    spawn("High", 3, [] {
        xSemaphoreTake(toHigh, portMAX_DELAY);
        RtosSim::note("high woke");
    });
    spawn("Low", 1, [] {
        xSemaphoreTake(toLow, portMAX_DELAY);
        RtosSim::note("low woke");
    });
    vTaskStartScheduler();
    EXPECT_THAT(notes(), ElementsAre("mid gives high", "high woke", "mid gives low", "mid done", "low woke"));
    vSemaphoreDelete(toHigh);
    vSemaphoreDelete(toLow);
}

TEST_F(Scheduling, ExactlyOneTaskRunsAtATime)
{
    // Atomic because the test must stay well defined even if the scheduler wrongly lets two task
    // threads run together.
    static std::atomic<int> inside{0};
    static std::atomic<bool> overlap{false};
    for (const char *name : {"T1", "T2", "T3", "T4"}) {
        spawn(name, 2, [] {
            for (int i = 0; i < 200; ++i) {
                // fetch_add returns the earlier count, so anything but 0 means another task is
                // between this line and the fetch_sub.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                // Widens the window in which an overlap would show; the empty asm keeps the loop
                // from being optimised away.
                for (int spin = 0; spin < 100; ++spin) {
                    asm volatile("");
                }
                // Leaves the counted region before yielding or blocking, so a proper switch is not
                // taken for an overlap.
                inside.fetch_sub(1);
                // Mixes both ways of giving up the processor: of 200 rounds, 67 yield and 133
                // block for a tick.
                if (i % 3 == 0)
                    taskYIELD();
                else
                    vTaskDelay(1);
            }
        });
    }
    vTaskStartScheduler();
    EXPECT_FALSE(overlap);
}

TEST_F(Scheduling, ATaskCreatedWithHigherPriorityRunsBeforeItsCreatorContinues)
{
    spawn("Parent", 1, [] {
        RtosSim::note("before");
        // The child runs to its end inside this call, before spawn has returned the handle to
        // Parent.
        spawn("Child", 2, [] { RtosSim::note("child"); });
        RtosSim::note("after");
    });
    vTaskStartScheduler();
    EXPECT_THAT(notes(), ElementsAre("before", "child", "after"));
}

TEST_F(Scheduling, TheClockJumpsToTheEarliestTimeoutOrInterrupt)
{
    static std::vector<std::uint64_t> seen;
    seen.clear();
    // Half way between two ticks, to show that the clock stops at an interrupt's exact microsecond
    // and not at the next 1 ms tick.
    RtosSim::addTimedInterrupt(2500, 20, [] { seen.push_back(RtosSim::nowUs()); });
    spawn("Sleeper", 1, [] {
        vTaskDelay(10);
        seen.push_back(RtosSim::nowUs());
        EXPECT_EQ(xTaskGetTickCount(), 10u);
        // Counts from the wake-up at 10 ms, so it ends at 15 ms. Short's 3 ms timeout falls
        // between the interrupt and the first wake-up here.
        vTaskDelay(5);
        seen.push_back(RtosSim::nowUs());
    });
    spawn("Short", 1, [] {
        vTaskDelay(3);
        seen.push_back(RtosSim::nowUs());
    });
    vTaskStartScheduler();
    EXPECT_THAT(seen, ElementsAre(2500u, 3000u, 10000u, 15000u));
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::NoTasksLeft);
}

TEST_F(Scheduling, TheClockStandsStillWhileATaskRunsEvenWithAnInterruptDue)
{
    static bool fired;
    fired = false;
    spawn("Busy", 1, [] {
        vTaskDelay(7);
        const std::uint64_t start = RtosSim::nowUs();
        // Only 1 us ahead, yet it cannot come due while Busy stays runnable, since neither
        // yielding nor reading the tick count moves the clock.
        RtosSim::addTimedInterrupt(start + 1, 30, [] { fired = true; });
        for (int i = 0; i < 100; ++i) {
            taskYIELD(); // the only ready task keeps the processor
            xTaskGetTickCount();
        }
        EXPECT_EQ(RtosSim::nowUs(), start);
        EXPECT_FALSE(fired);
        // Blocking lets the clock move: to 7001 us for the interrupt, then to 8000 us for this
        // timeout.
        vTaskDelay(1);
        EXPECT_TRUE(fired);
    });
    vTaskStartScheduler();
    // Checked again outside the task, so the test also fails if the body did not get as far as its
    // own checks.
    EXPECT_TRUE(fired);
}

TEST_F(Scheduling, AnInterruptDueNowRunsBeforeTheNextTaskAndReadiesItsWaiter)
{
    static SemaphoreHandle_t sem;
    static int exceptionSeen;
    sem = xSemaphoreCreateBinary();
    spawn("Waiter", 2, [] {
        // Already due when booked, but it runs once Waiter blocks, not in the middle of its code.
        RtosSim::addTimedInterrupt(RtosSim::nowUs(), 88, [] {
            exceptionSeen = RtosSim::currentExceptionNumber();
            BaseType_t woken = pdFALSE;
            EXPECT_EQ(xSemaphoreGiveFromISR(sem, &woken), pdPASS);
            // pdTRUE shows that Waiter was already blocked on the semaphore; a give with no one
            // waiting would leave the flag at pdFALSE.
            EXPECT_EQ(woken, pdTRUE);
        });
        EXPECT_EQ(xSemaphoreTake(sem, portMAX_DELAY), pdPASS);
        EXPECT_EQ(RtosSim::currentExceptionNumber(), 0);
        RtosSim::note("taken");
    });
    vTaskStartScheduler();
    EXPECT_EQ(exceptionSeen, 88);
    EXPECT_THAT(notes(), ElementsAre("taken"));
    vSemaphoreDelete(sem);
}

TEST_F(Scheduling, TaskCreationRecordsDepthAndCanBeMadeToFail)
{
    // The argument is the number of creations to let through before one fails: First succeeds,
    // Second fails and Third succeeds again.
    RtosSim::failTaskCreation(1);
    EXPECT_NE(spawn(
                  "First", 4, [] {}, 0x8000),
              nullptr);
    // Starts as a non-null dummy, so the null check below proves that the failed call wrote the
    // handle.
    TaskHandle_t handle = reinterpret_cast<TaskHandle_t>(1);
    // Called directly because spawn turns the error code into a null handle.
    EXPECT_EQ(xTaskCreate([](void *) {}, "Second", 128, nullptr, 4, &handle), errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(spawn(
                  "Third", 2, [] {}, 64),
              nullptr);
    const auto tasks = RtosSim::tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, "First");
    EXPECT_EQ(tasks[0].stackDepth, 0x8000u);
    EXPECT_EQ(tasks[0].priority, 4u);
    EXPECT_EQ(tasks[1].name, "Third");
}

TEST_F(Scheduling, TheSchedulerAddsTheIdleAndTimerTasksAndTheTimerQueue)
{
    spawn("Gui", 4, [] {
        // Looked up from inside a task because the queue exists only while the scheduler runs; the
        // last check finds it gone. The task list, in contrast, can still be read after the run.
        const QueueHandle_t timerQueue = RtosSim::findQueue("TmrQ");
        ASSERT_NE(timerQueue, nullptr);
        EXPECT_EQ(uxQueueSpacesAvailable(timerQueue), 10u);
        EXPECT_STREQ(pcQueueGetName(timerQueue), "TmrQ");
        // A null handle names the calling task.
        EXPECT_STREQ(pcTaskGetName(nullptr), "Gui");
        vTaskEndScheduler();
    });
    vTaskStartScheduler();
    const auto tasks = RtosSim::tasks();
    // The scheduler adds its own two tasks after those created earlier, hence Gui at index 0.
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1].name, "IDLE");
    EXPECT_EQ(tasks[1].stackDepth, 256u);
    EXPECT_EQ(tasks[1].priority, 0u);
    EXPECT_EQ(tasks[2].name, "Tmr Svc");
    EXPECT_EQ(tasks[2].stackDepth, 512u);
    EXPECT_EQ(tasks[2].priority, 4u);
    EXPECT_EQ(RtosSim::lastRun().end, RtosSim::RunEnd::Ended);
    EXPECT_EQ(RtosSim::findQueue("TmrQ"), nullptr);
}

TEST_F(Scheduling, CriticalSectionsNestAndAGiveInsideOneSwitchesAtTheLastExit)
{
    static SemaphoreHandle_t sem;
    sem = xSemaphoreCreateBinary();
    spawn("Low", 1, [] {
        taskENTER_CRITICAL();
        taskENTER_CRITICAL();
        // High is already blocked on sem and becomes ready here, but the switch is held back. The
        // first exit lowers the nesting from 2 to 1, the second to 0, and there High takes over.
        xSemaphoreGive(sem);
        taskEXIT_CRITICAL();
        RtosSim::note("still inside");
        taskEXIT_CRITICAL();
        RtosSim::note("low after");
    });
    spawn("High", 2, [] {
        xSemaphoreTake(sem, portMAX_DELAY);
        RtosSim::note("high");
    });
    vTaskStartScheduler();
    EXPECT_THAT(notes(), ElementsAre("still inside", "high", "low after"));
    vSemaphoreDelete(sem);
}

using SchedulingDeathTest = Scheduling;

TEST_F(SchedulingDeathTest, ABlockingCallInsideAnInterruptDies)
{
    // The statement runs in a child process, so the simulation it sets up and breaks leaves this
    // process untouched. The task's 5 ms delay lets the clock reach the interrupt at 1 ms.
    EXPECT_DEATH(
        {
            static SemaphoreHandle_t sem = xSemaphoreCreateBinary();
            RtosSim::addTimedInterrupt(1000, 42, [] { xSemaphoreTake(sem, 10); });
            spawn("Idle", 1, [] { vTaskDelay(5); });
            vTaskStartScheduler();
        },
        "xSemaphoreTake is a task-level call, made inside interrupt 42");
    // Another call and another exception number, so the message must name the actual offender.
    EXPECT_DEATH(
        {
            RtosSim::addTimedInterrupt(1000, 43, [] { vTaskDelay(1); });
            spawn("Idle", 1, [] { vTaskDelay(5); });
            vTaskStartScheduler();
        },
        "vTaskDelay is a task-level call, made inside interrupt 43");
}

TEST_F(SchedulingDeathTest, BlockingInsideACriticalSectionAndUnbalancedExitsDie)
{
    EXPECT_DEATH(
        {
            spawn("T", 1, [] {
                // One level is enough: the delay is refused at the call, before the task blocks.
                taskENTER_CRITICAL();
                vTaskDelay(1);
            });
            vTaskStartScheduler();
        },
        "vTaskDelay would block inside a critical section of \"T\"");
    // Needs no scheduler or task, as the nesting count of a fresh simulation is already zero.
    EXPECT_DEATH(taskEXIT_CRITICAL(), "taskEXIT_CRITICAL without a matching taskENTER_CRITICAL");
}

TEST_F(SchedulingDeathTest, TheAssertionHookReportsThenAborts)
{
    // The pattern leaves the directory and line number open, so moving this code does not break
    // the test.
    EXPECT_DEATH(configASSERT(1 == 2), "rtos: assertion failed at .*scheduling_test.cpp:[0-9]+");
}

} // namespace
