// The board's message queue: status codes per call, waits on virtual time,
// and an event queue of the runtime on top of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/freertos_queue.h"
#include "runtime/core/eventqueue.h"
#include "standins/rtos/sim.h"

namespace {

using Oru::Platform::MessageQueueInterface;
using Oru::Platform::Private::receiveTicks;
using ::testing::ElementsAre;

// Tests that need tasks hand their bodies to spawn() and then call vTaskStartScheduler(), which
// comes back in the simulator, so results can be checked after it. Time is simulated, which lets a
// wait of many minutes be checked to the microsecond.
class BoardQueue : public ::testing::Test
{
protected:
    void SetUp() override { RtosSim::reset(); }
    void TearDown() override
    {
        // Reset comes before the clear because the simulated tasks were given raw pointers to the
        // stored bodies.
        RtosSim::reset();
        bodies.clear();
    }

    // xTaskCreate() takes a plain function and a void pointer, so a captureless lambda receives
    // the address of the stored body and calls it. Each body sits behind a unique_ptr so that its
    // address stays the same when a later spawn() makes the vector grow.
    void spawn(const char *name, UBaseType_t priority, std::function<void()> body)
    {
        bodies.push_back(std::make_unique<std::function<void()>>(std::move(body)));
        ASSERT_EQ(xTaskCreate([](void *p) { (*static_cast<std::function<void()> *>(p))(); }, name, 1024,
                              bodies.back().get(), priority, nullptr),
                  pdPASS);
    }

    std::vector<std::unique_ptr<std::function<void()>>> bodies;
};

TEST_F(BoardQueue, EachCallReturnsItsStatusCode)
{
    MessageQueueInterface *queue = Oru::Platform::requestQueue(sizeof(int), 2);
    ASSERT_NE(queue, nullptr);
    int item = 5;
    int out = 0;
    struct Step {
        const char *call;
        std::function<int()> run;
        int status;
    };
    // The steps share one queue with room for 2, so their order matters: two posts fill it, the
    // next four find it full, and two receives empty it. Statuses are plain numbers, so a
    // renumbered enum would also fail here.
    const Step steps[] = {
        {"receive on empty", [&] { return int(queue->receive(&out, 0)); }, 3},
        {"receiveFromInterrupt on empty", [&] { return int(queue->receiveFromInterrupt(&out, 0)); }, 3},
        {"enqueueOrDiscard", [&] { return int(queue->enqueueOrDiscard(&item)); }, 0},
        {"enqueueOrDiscardFromInterrupt", [&] { return int(queue->enqueueOrDiscardFromInterrupt(&item)); }, 0},
        {"enqueueOrDiscard when full", [&] { return int(queue->enqueueOrDiscard(&item)); }, 1},
        {"enqueueOrDiscardFromInterrupt when full", [&] { return int(queue->enqueueOrDiscardFromInterrupt(&item)); },
         1},
        {"enqueueOrOverwrite", [&] { return int(queue->enqueueOrOverwrite(&item)); }, 6},
        {"enqueueOrOverwriteFromInterrupt", [&] { return int(queue->enqueueOrOverwriteFromInterrupt(&item)); }, 6},
        {"receive", [&] { return int(queue->receive(&out, 0)); }, 0},
        {"receiveFromInterrupt", [&] { return int(queue->receiveFromInterrupt(&out, 0)); }, 0},
    };
    for (const Step &step : steps)
        EXPECT_EQ(step.run(), step.status) << step.call;
    EXPECT_EQ(out, 5);
    EXPECT_TRUE(queue->discardSupported());
    EXPECT_FALSE(queue->overwriteSupported());
    EXPECT_EQ(queue->capacity(), 2u);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(queue->isEmptyFromInterrupt());
    // The queue is already empty here, yet the mark left by the refused posts stays set until
    // clearOverrun().
    EXPECT_TRUE(queue->isOverrun());
    queue->clearOverrun();
    EXPECT_FALSE(queue->isOverrun());
    Oru::Platform::deleteQueue(queue);
}

TEST_F(BoardQueue, TimeoutsConvertToTicksWithoutOverflow)
{
    EXPECT_EQ(receiveTicks(-1), portMAX_DELAY);
    EXPECT_EQ(receiveTicks(0), 0u);
    EXPECT_EQ(receiveTicks(1), 1u);
    // 4,294,968 x 1000 is 704 more than 2^32, so a 32-bit product would leave 704, and 704 / 1000
    // is 0 ticks: the wait would end at once.
    EXPECT_EQ(receiveTicks(4'294'968), 4'294'968u) << "past the 32-bit ms x 1000 overflow";
    EXPECT_EQ(receiveTicks(5'000'000), 5'000'000u);
    // portMAX_DELAY means wait forever, so the largest timeout is capped one tick below it.
    EXPECT_EQ(receiveTicks(LONG_MAX), portMAX_DELAY - 1) << "a finite wait stays finite";
}

TEST_F(BoardQueue, AReceiveWaitingForeverIsReleasedBySenderAndATimedOneTimesOut)
{
    // Statics can be used in the task lambdas without a capture, but they keep their contents if
    // the test is repeated, hence the clear() below.
    static MessageQueueInterface *queue;
    static std::vector<std::string> log;
    queue = Oru::Platform::requestQueue(sizeof(int), 5);
    log.clear();
    spawn("Gui", 4, [] {
        int got = 0;
        EXPECT_EQ(queue->receive(&got, 20), MessageQueueInterface::ReceiveTimedOut);
        log.push_back("timed out at " + std::to_string(RtosSim::nowUs()));
        EXPECT_EQ(queue->receive(&got, -1), MessageQueueInterface::Success);
        log.push_back("got " + std::to_string(got) + " at " + std::to_string(RtosSim::nowUs()));
        EXPECT_EQ(queue->receive(&got, 5'000'000), MessageQueueInterface::ReceiveTimedOut);
        log.push_back("long wait ended at " + std::to_string(RtosSim::nowUs()));
    });
    spawn("Loader", 2, [] {
        vTaskDelay(250);
        const int value = 77;
        EXPECT_EQ(queue->enqueueOrDiscard(&value), MessageQueueInterface::Success);
    });
    vTaskStartScheduler();
    // The first wait ends at 20 ms, Loader posts at 250 ms, and the last wait adds 5,000,000 ms to
    // that: 5,000,000,000 + 250,000 us.
    EXPECT_THAT(log, ElementsAre("timed out at 20000", "got 77 at 250000", "long wait ended at 5000250000"));
    Oru::Platform::deleteQueue(queue);
}

TEST_F(BoardQueue, InterruptsPostWithTheInterruptForms)
{
    static MessageQueueInterface *queue;
    static std::vector<int> statuses;
    queue = Oru::Platform::requestQueue(sizeof(int), 1);
    statuses.clear();
    // Both posts happen inside one interrupt. Gui cannot run until it returns, so the first value
    // still fills the single slot, the second post gets 1, and isEmptyFromInterrupt() gives 0.
    RtosSim::addTimedInterrupt(1000, 121, [] {
        const int value = 3;
        statuses.push_back(queue->enqueueOrDiscardFromInterrupt(&value));
        statuses.push_back(queue->enqueueOrDiscardFromInterrupt(&value));
        statuses.push_back(queue->isEmptyFromInterrupt());
    });
    spawn("Gui", 4, [] {
        int got = 0;
        EXPECT_EQ(queue->receive(&got, -1), MessageQueueInterface::Success);
        EXPECT_EQ(got, 3);
        EXPECT_TRUE(queue->isOverrun());
    });
    vTaskStartScheduler();
    EXPECT_THAT(statuses, ElementsAre(0, 1, 0));
    Oru::Platform::deleteQueue(queue);
}

TEST_F(BoardQueue, RequestQueueReturnsNullOnAnExhaustedHeapAndLosesNothing)
{
    const std::size_t before = RtosSim::heapInUse();
    RtosSim::setHeapBudget(before);
    EXPECT_EQ(Oru::Platform::requestQueue(4, 5), nullptr);
    RtosSim::setHeapBudget(configTOTAL_HEAP_SIZE);
    RtosSim::failHeapAllocation(1); // the object comes, the RTOS queue does not
    EXPECT_EQ(Oru::Platform::requestQueue(4, 5), nullptr);
    // The object allocated before the second failure must have been given back, or the heap would
    // stay above its starting level.
    EXPECT_EQ(RtosSim::heapInUse(), before);
    Oru::Platform::deleteQueue(nullptr);
}

// Records both ends an event can come to: process() delivers through onEvent(), while an event
// that finds the queue full goes to onEventDiscarded().
class IntEvents : public Oru::EventQueue<int, Oru::DiscardNewEvent, 5>
{
public:
    void onEvent(const int &event) override { delivered.push_back(event); }
    void onEventDiscarded(const int &event) override { discarded.push_back(event); }
    std::vector<int> delivered;
    std::vector<int> discarded;
};

TEST_F(BoardQueue, AnEventQueueOfFiveDeliversFiveAndHandsTheSixthToDiscarded)
{
    IntEvents events;
    for (int i = 1; i <= 6; ++i)
        events.postEvent(i);
    // Checked before process() because the sixth event is handed over while it is being posted,
    // not at delivery.
    EXPECT_THAT(events.discarded, ElementsAre(6));
    events.process();
    EXPECT_THAT(events.delivered, ElementsAre(1, 2, 3, 4, 5));
    EXPECT_TRUE(events.messageQueue()->isEmpty());
}

TEST_F(BoardQueue, AnEventQueueWithoutAQueueIsFatal)
{
    // EXPECT_DEATH runs the block in a child process, so the planned failure does not touch the
    // parent's simulator.
    EXPECT_DEATH(
        {
            RtosSim::failHeapAllocation(1);
            IntEvents events;
        },
        "Orvia error: Platform::100055, line: 102");
}

} // namespace
