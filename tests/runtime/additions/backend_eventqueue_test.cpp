// Event queues of back-end types: events posted from another thread, with
// the discard policy of a five-entry queue.
#include "runtime/core/eventqueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/runtime/core/enginetestsupport.h"

namespace {

using namespace EngineTest;

struct ImageLoaded {
    int id;
};

// Keeps delivered and discarded events apart, each in arrival order, so a test can see which posts
// the full queue took and which it refused.
template <typename T>
struct BackendQueue : Oru::EventQueue<T, Oru::DiscardNewEvent, 5> {
    void onEvent(const T &e) override { delivered.push_back(e); }
    void onEventDiscarded(const T &e) override { discarded.push_back(e); }
    std::vector<T> delivered;
    std::vector<T> discarded;
};

using BackendEventQueueTest = EngineFixture;

TEST_F(BackendEventQueueTest, SixPostsIntoFiveEntriesDeliverFiveAndDiscardOne)
{
    BackendQueue<int> numbers;
    ImageLoaded loaded[6] = {{1}, {2}, {3}, {4}, {5}, {6}};
    BackendQueue<ImageLoaded *> pointers;
    std::thread poster([&] {
        for (int e = 0; e < 6; ++e) {
            numbers.postEvent(e);
            pointers.postEvent(&loaded[e]);
        }
    });
    // Joining first means all six posts are done before the update, with nothing drained in
    // between: events 0 to 4 fill the five entries and event 5 finds no room. It also lets this
    // thread read the vectors without racing the poster.
    poster.join();
    updateAt(1);
    EXPECT_EQ(numbers.delivered, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(numbers.discarded, (std::vector<int>{5}));
    // Comparing addresses shows that the pointers themselves went through the queue, not copies of
    // the elements.
    EXPECT_EQ(pointers.delivered,
              (std::vector<ImageLoaded *>{&loaded[0], &loaded[1], &loaded[2], &loaded[3], &loaded[4]}));
    EXPECT_EQ(pointers.discarded, (std::vector<ImageLoaded *>{&loaded[5]}));
}

} // namespace
