/*
 * Posts integers into five-slot queues, from other threads and from the test's own, and checks
 * when and in what order an engine update hands them out. A post stores the event in the platform
 * queue and, where no request is pending, asks for an immediate update; updateAt() then drains the
 * registered queues and repaints. RecordingQueue notes deliveries in its own list and in the log
 * shared with the repaint, so order can be compared across objects. The platform's request count
 * accumulates within a test.
 */
#include "runtime/core/eventqueue.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "tests/runtime/core/enginetestsupport.h"
#include "tests/runtime/support/testmessagequeue.h"

namespace {

using namespace EngineTest;
using Oru::DiscardNewEvent;
using Oru::EventQueue;
using Oru::EventQueueOverrunPolicy;
using Oru::OverwriteOldestEvent;
using Oru::Testing::QueueFactory;
using Oru::Testing::RingMessageQueue;

// The policy decides what a sixth event does: DiscardNewEvent turns the new one away,
// OverwriteOldestEvent drops the one waiting longest.
template <EventQueueOverrunPolicy Policy>
struct RecordingQueue : EventQueue<int, Policy, 5> {
    void onEvent(const int &e) override
    {
        delivered.push_back(e);
        // The hook below runs after the event is recorded, so it may post again from inside the
        // drain without disturbing the order of the log.
        steps().push_back("event " + std::to_string(e));
        if (onDeliver)
            onDeliver(e);
    }
    // Runs in the thread whose post was refused, so that thread's id is kept for comparison.
    void onEventDiscarded(const int &e) override
    {
        discarded.push_back(e);
        discardThread = std::this_thread::get_id();
    }
    void onQueueOverrun() override { steps().push_back("overrun"); }

    std::vector<int> delivered;
    std::vector<int> discarded;
    std::thread::id discardThread;
    std::function<void(int)> onDeliver;
};

using EventQueueTest = EngineFixture;

// Three posts raise the request count to 1, not 3, because the later ones rely on the pending
// request. The update takes that request, so the post of 4 raises the count to 2.
TEST_F(EventQueueTest, EventsFromAnotherThreadArriveInTheNextUpdateAndOnlyTheFirstWakes)
{
    RecordingQueue<DiscardNewEvent> queue;
    std::thread poster([&] {
        for (int e = 1; e <= 3; ++e)
            queue.postEvent(e);
    });
    poster.join();
    EXPECT_EQ(platform().immediateUpdateRequests(), 1);
    EXPECT_EQ(platform().scheduledUpdate(), 0u);
    EXPECT_TRUE(queue.delivered.empty());

    updateAt(10);
    EXPECT_EQ(queue.delivered, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);

    // Once the GUI task has taken the request, the next post wakes it again.
    std::thread([&] { queue.postEvent(4); }).join();
    EXPECT_EQ(platform().immediateUpdateRequests(), 2);
}

// The event of newer comes out first although older was posted to first: the order is that of the
// list, not of the posts.
TEST_F(EventQueueTest, QueuesAreDrainedAfterTimersAndBeforeTheRepaintInListOrder)
{
    RecordingQueue<DiscardNewEvent> older;
    RecordingQueue<DiscardNewEvent> newer; // linked at the front
    older.postEvent(1);
    newer.postEvent(2);
    updateAt(1);
    EXPECT_EQ(steps(), (std::vector<std::string>{"event 2", "event 1", "repaint"}));
    steps().clear();
    updateAt(2); // empty queues call nothing
    EXPECT_EQ(steps(), (std::vector<std::string>{"repaint"}));
}

TEST_F(EventQueueTest, SixthPostIntoAFullQueueIsDiscardedInThePostingThread)
{
    RecordingQueue<DiscardNewEvent> queue;
    std::thread poster([&] {
        for (int e = 1; e <= 6; ++e)
            queue.postEvent(e);
    });
    // The id has to be taken before join(), after which get_id() returns the id of no thread.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(queue.discarded, (std::vector<int>{6}));
    EXPECT_EQ(queue.discardThread, posterId);
    updateAt(5);
    EXPECT_EQ(queue.delivered, (std::vector<int>{1, 2, 3, 4, 5}));
    // The overrun is reported once, not before every event.
    EXPECT_EQ(std::count(steps().begin(), steps().end(), "overrun"), 1);
    EXPECT_EQ(steps().front(), "overrun");
    // The drain has cleared the flag, which is why the later update with event 7 logs no second
    // overrun.
    EXPECT_FALSE(queue.messageQueue()->isOverrun());

    queue.postEvent(7);
    steps().clear();
    updateAt(6);
    EXPECT_EQ(steps(), (std::vector<std::string>{"event 7", "repaint"}));
}

TEST_F(EventQueueTest, OverwritePolicyDropsTheOldestEvent)
{
    RecordingQueue<OverwriteOldestEvent> queue;
    for (int e = 1; e <= 6; ++e)
        queue.postEvent(e);
    EXPECT_TRUE(queue.discarded.empty());
    updateAt(5);
    // Posts 1 to 5 fill the queue and 6 pushes out 1. No discard callback runs for the lost event;
    // the overrun report is its only trace here.
    EXPECT_EQ(queue.delivered, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(std::count(steps().begin(), steps().end(), "overrun"), 1);
}

TEST_F(EventQueueTest, ADrainDeliversAtMostOneQueueFullAndAsksForAnotherUpdate)
{
    RecordingQueue<DiscardNewEvent> queue;
    // Every delivered event posts the next: without a bound the drain never ends.
    queue.onDeliver = [&](int e) { queue.postEvent(e + 1); };
    queue.postEvent(1);
    updateAt(1);
    // Each delivery posts its successor, so 1 to 5 go out in this update and 6 stays queued for
    // the next.
    EXPECT_EQ(queue.delivered, (std::vector<int>{1, 2, 3, 4, 5}));
    // The posts during the drain asked for an immediate update; no later one is scheduled.
    EXPECT_EQ(platform().scheduledUpdate(), 0u);
    // One request came from the first post; the five posts made during the drain add just one more
    // between them.
    EXPECT_EQ(platform().immediateUpdateRequests(), 2);
    // With the hook still in place, delivering 6 would post 7 and the loop would have to stay
    // awake.
    queue.onDeliver = nullptr;
    updateAt(2);
    EXPECT_EQ(queue.delivered.back(), 6);
    EXPECT_EQ(platform().scheduledUpdate(), NoDeadline);
}

// A platform queue that lets the test run the GUI task between a poster's
// look at the queue and its enqueue.
struct InterleavingQueue : RingMessageQueue {
    InterleavingQueue() : RingMessageQueue(sizeof(int), 5) {}
    Status enqueueOrDiscard(const void *item) override
    {
        if (beforeEnqueue) {
            // The hook is moved out and cleared before it runs, so it fires once per assignment
            // and an enqueue made from inside it goes straight to the ring.
            auto run = std::move(beforeEnqueue);
            beforeEnqueue = nullptr;
            run();
        }
        return RingMessageQueue::enqueueOrDiscard(item);
    }
    std::function<void()> beforeEnqueue;
};

TEST_F(EventQueueTest, APostRacingTheDrainIsNotLost)
{
    // Declared before the queue that uses it, so it outlives that queue.
    InterleavingQueue ring;
    QueueFactory::setNextQueue(&ring);
    RecordingQueue<DiscardNewEvent> queue;
    queue.postEvent(1); // the queue now holds an event: a later post sees it non-empty
    EXPECT_EQ(platform().immediateUpdateRequests(), 1);

    // The GUI task drains between the poster's check and its enqueue; the
    // update finds nothing else to do and sleeps with no deadline.
    ring.beforeEnqueue = [&] { updateAt(20); };
    // Inside this call the update delivers 1 and empties the queue, and then 2 is stored. Had the
    // post skipped the wake because it saw the queue non-empty, 2 would wait while the loop
    // sleeps.
    queue.postEvent(2);
    EXPECT_EQ(queue.delivered, (std::vector<int>{1}));
    // The post still woke the loop.
    EXPECT_EQ(platform().scheduledUpdate(), 0u);
    EXPECT_EQ(platform().immediateUpdateRequests(), 2);
    updateAt(21);
    EXPECT_EQ(queue.delivered, (std::vector<int>{1, 2}));
}

TEST_F(EventQueueTest, AQueueIsRegisteredUntilDestroyedAndReleasesItsPlatformQueue)
{
    // Compared as a difference, so queues that are alive for other reasons do not matter.
    const int live = QueueFactory::liveQueues();
    {
        RecordingQueue<DiscardNewEvent> queue;
        EXPECT_EQ(Oru::Private::eventQueues.first(), &queue);
        EXPECT_EQ(QueueFactory::liveQueues(), live + 1);
    }
    EXPECT_EQ(Oru::Private::eventQueues.first(), nullptr);
    EXPECT_EQ(QueueFactory::liveQueues(), live);
}

TEST_F(EventQueueTest, PostingWithoutAnApplicationOnlyQueues)
{
    RecordingQueue<DiscardNewEvent> queue;
    Oru::Private::Application *saved = Oru::Private::Application::self;
    Oru::Private::Application::self = nullptr;
    queue.postEvent(1);
    Oru::Private::Application::self = saved;
    EXPECT_EQ(platform().immediateUpdateRequests(), 0);
    // No update was requested, so the queue is drained by hand.
    queue.process();
    EXPECT_EQ(queue.delivered, (std::vector<int>{1}));
}

// Each death statement runs in a child process, so a failing factory or a planted queue does not
// carry over to the next one. A platform queue must support the operation its policy uses: one
// that cannot discard is refused for DiscardNewEvent, one that cannot overwrite for
// OverwriteOldestEvent.
TEST(EventQueueDeathTest, MissingOrUnfitPlatformQueuesAreFatal)
{
    Oru::Testing::TestPlatform::instance().reset();
    EXPECT_DEATH(
        {
            QueueFactory::setFailing(true);
            RecordingQueue<DiscardNewEvent> queue;
        },
        "Platform::100055, line: 102");
    EXPECT_DEATH(
        {
            static RingMessageQueue noDiscard(sizeof(int), 5, false, true);
            QueueFactory::setNextQueue(&noDiscard);
            RecordingQueue<DiscardNewEvent> queue;
        },
        "Core::36, line: 80");
    EXPECT_DEATH(
        {
            static RingMessageQueue noOverwrite(sizeof(int), 5, true, false);
            QueueFactory::setNextQueue(&noOverwrite);
            RecordingQueue<OverwriteOldestEvent> queue;
        },
        "Core::36, line: 80");
}

// A wait of 0 reports an empty queue at once, a wait of 1 expires. The wait of 60000 gives the
// poster thread ample time to start and ends as soon as its item arrives.
TEST(RingMessageQueueTest, ReceiveWaitsForAPostOrTimesOut)
{
    RingMessageQueue ring(sizeof(int), 2);
    int item = 0;
    EXPECT_EQ(ring.receive(&item, 0), RingMessageQueue::NothingToReceive);
    EXPECT_EQ(ring.receive(&item, 1), RingMessageQueue::ReceiveTimedOut);
    std::thread poster([&] {
        const int value = 42;
        ring.enqueueOrDiscard(&value);
    });
    EXPECT_EQ(ring.receive(&item, 60000), RingMessageQueue::Success);
    poster.join();
    EXPECT_EQ(item, 42);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.capacity(), 2u);
}

} // namespace
