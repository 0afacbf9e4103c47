// Queues and semaphores: copies, order, timeouts, waiting forever, the
// interrupt forms, and the heap they come from.
#include "tests/standins/rtos/task_helpers.h"

using namespace RtosTest;
using ::testing::ElementsAre;

namespace {

class Queues : public RtosFixture
{
};

TEST_F(Queues, ItemsAreCopiedInAndOutInOrderAndAFullQueueRefusesWithoutWaiting)
{
    QueueHandle_t queue = xQueueCreate(3, sizeof(int));
    ASSERT_NE(queue, nullptr);
    for (int value : {1, 2, 3})
        EXPECT_EQ(xQueueSend(queue, &value, 0), pdPASS);
    const int extra = 4;
    EXPECT_EQ(xQueueSend(queue, &extra, 0), errQUEUE_FULL);
    EXPECT_EQ(uxQueueMessagesWaiting(queue), 3u);
    // Goes into the slot freed by taking out the 1, ahead of the waiting 2 and 3.
    const int front = 0;
    int got = 0;
    EXPECT_EQ(xQueueReceive(queue, &got, 0), pdPASS);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(xQueueSendToFront(queue, &front, 0), pdPASS);
    std::vector<int> rest;
    // With no wait time, the loop ends as soon as the queue is empty.
    while (xQueueReceive(queue, &got, 0) == pdPASS)
        rest.push_back(got);
    EXPECT_THAT(rest, ElementsAre(0, 2, 3));
    EXPECT_EQ(uxQueueMessagesWaitingFromISR(queue), 0u);
    vQueueDelete(queue);
}

TEST_F(Queues, ReceiveTimesOutAtItsTickAndForeverWaitsForTheSender)
{
    static QueueHandle_t queue;
    static std::vector<std::string> log;
    queue = xQueueCreate(1, sizeof(int));
    log.clear();
    spawn("Receiver", 2, [] {
        int got = 0;
        // One tick is 1000 simulated microseconds, so 25 ticks end at 25000.
        EXPECT_EQ(xQueueReceive(queue, &got, 25), errQUEUE_EMPTY);
        log.push_back("timed out at " + std::to_string(RtosSim::nowUs()));
        EXPECT_EQ(xQueueReceive(queue, &got, portMAX_DELAY), pdPASS);
        log.push_back("got " + std::to_string(got) + " at " + std::to_string(RtosSim::nowUs()));
    });
    spawn("Sender", 1, [] {
        // Long after the receiver's first wait has timed out, so the item can only meet the
        // second, endless wait.
        vTaskDelay(700);
        const int value = 42;
        xQueueSend(queue, &value, 0);
    });
    vTaskStartScheduler();
    EXPECT_THAT(log, ElementsAre("timed out at 25000", "got 42 at 700000"));
    vQueueDelete(queue);
}

TEST_F(Queues, ASenderBlocksOnAFullQueueUntilSpaceOrItsTimeout)
{
    static QueueHandle_t queue;
    static std::vector<std::string> log;
    queue = xQueueCreate(1, sizeof(int));
    log.clear();
    spawn("Sender", 2, [] {
        int value = 1;
        xQueueSend(queue, &value, 0);
        value = 2;
        // The first item still fills the only slot while the receiver sleeps, so this send gives
        // up after 5 ticks, at 5000.
        EXPECT_EQ(xQueueSend(queue, &value, 5), errQUEUE_FULL);
        log.push_back("full at " + std::to_string(RtosSim::nowUs()));
        EXPECT_EQ(xQueueSend(queue, &value, portMAX_DELAY), pdPASS);
        log.push_back("sent at " + std::to_string(RtosSim::nowUs()));
    });
    spawn("Receiver", 1, [] {
        vTaskDelay(50);
        int got = 0;
        // Freeing the slot wakes the sender, which has the higher priority and runs before this
        // call returns. That is why "sent at 50000" is logged ahead of "received 1".
        xQueueReceive(queue, &got, 0);
        log.push_back("received " + std::to_string(got));
    });
    vTaskStartScheduler();
    EXPECT_THAT(log, ElementsAre("full at 5000", "sent at 50000", "received 1"));
    vQueueDelete(queue);
}

TEST_F(Queues, InterruptFormsNeverBlockAndReportAWokenTask)
{
    static QueueHandle_t queue;
    static std::vector<BaseType_t> results;
    queue = xQueueCreate(1, sizeof(short));
    results.clear();
    // The receiver is already blocked on the empty queue, so the first send reports a woken task.
    // That task can't run until the interrupt ends, so the item still fills the only slot and the
    // second send finds the queue full.
    RtosSim::addTimedInterrupt(3000, 50, [] {
        const short value = 7;
        BaseType_t woken = pdFALSE;
        results.push_back(xQueueSendFromISR(queue, &value, &woken));
        results.push_back(woken);
        results.push_back(xQueueSendFromISR(queue, &value, &woken));
    });
    // By 9000 the receiver has taken the item, so the interrupt finds the queue empty and returns
    // at once.
    RtosSim::addTimedInterrupt(9000, 51, [] {
        short got = 0;
        results.push_back(xQueueReceiveFromISR(queue, &got, nullptr));
    });
    spawn("Receiver", 1, [] {
        short got = 0;
        EXPECT_EQ(xQueueReceive(queue, &got, portMAX_DELAY), pdPASS);
        EXPECT_EQ(got, 7);
        EXPECT_EQ(RtosSim::nowUs(), 3000u);
        // Keeps a task alive until 13000, past the second interrupt.
        vTaskDelay(10);
    });
    vTaskStartScheduler();
    EXPECT_THAT(results, ElementsAre(pdPASS, pdTRUE, errQUEUE_FULL, errQUEUE_EMPTY));
    vQueueDelete(queue);
}

TEST_F(Queues, ABinarySemaphoreHoldsOneGive)
{
    SemaphoreHandle_t sem = xSemaphoreCreateBinary();
    // A new binary semaphore starts out empty, so it has to be given before the first take can
    // succeed.
    EXPECT_EQ(xSemaphoreTake(sem, 0), pdFAIL);
    EXPECT_EQ(xSemaphoreGive(sem), pdPASS);
    // A give on a semaphore that is already available fails and isn't saved up, so only one take
    // succeeds afterwards.
    EXPECT_EQ(xSemaphoreGive(sem), pdFAIL);
    EXPECT_EQ(xSemaphoreTake(sem, 0), pdPASS);
    EXPECT_EQ(xSemaphoreTake(sem, 0), pdFAIL);
    vSemaphoreDelete(sem);
}

TEST_F(Queues, CreationFailsOnAnExhaustedOrFailingHeap)
{
    const std::size_t before = RtosSim::heapInUse();
    // Ten items of 64 bytes need 640 bytes for storage alone, far more than the 64 left.
    RtosSim::setHeapBudget(before + 64);
    EXPECT_EQ(xQueueCreate(10, 64), nullptr);
    // Without the full budget back, the creations below would fail for lack of space and not
    // through the injected failure.
    RtosSim::setHeapBudget(configTOTAL_HEAP_SIZE);
    // The argument is the number of allocations that still succeed: the first queue is created,
    // the semaphore fails, and the third creation works again because the failure happens once.
    RtosSim::failHeapAllocation(1);
    QueueHandle_t first = xQueueCreate(1, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(xSemaphoreCreateBinary(), nullptr);
    QueueHandle_t third = xQueueCreate(1, 4);
    EXPECT_NE(third, nullptr);
    EXPECT_GT(RtosSim::heapInUse(), before);
    vQueueDelete(first);
    vQueueDelete(third);
    // Back at the starting level, so the two failed creations have left nothing allocated.
    EXPECT_EQ(RtosSim::heapInUse(), before);
    EXPECT_EQ(xPortGetFreeHeapSize(), configTOTAL_HEAP_SIZE - before);
}

using QueuesDeathTest = Queues;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why the fixture
// has a second name. The block runs in a child process, so the double free doesn't touch this
// process's heap, and the pattern is matched against the child's error output.
TEST_F(QueuesDeathTest, FreeingABlockTwiceDies)
{
    EXPECT_DEATH(
        {
            void *block = pvPortMalloc(16);
            vPortFree(block);
            vPortFree(block);
        },
        "vPortFree of .*which is already free");
}

} // namespace
