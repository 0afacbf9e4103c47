// The queue of pending non-stop notifications.
#include "gdbserver/session/gdb/gdb_notify_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes one entry out of the queue. A false return from Next becomes "<empty>", and id is then
// left as the caller set it.
std::string next(Gdb_notify_queue &q, uint64_t *id = nullptr)
{
    std::unique_ptr<char[]> text;
    uint64_t thread = 0;
    if (!q.Next(&thread, &text))
        return "<empty>";
    if (id)
        *id = thread;
    return text.get();
}

TEST(NotifyQueue, NewestFirstAndAFullQueueReplacesItsNewest)
{
    Gdb_notify_queue q;
    EXPECT_EQ(next(q), "<empty>");
    for (int i = 0; i < Gdb_notify_queue::kSlots + 2; ++i)
        ASSERT_TRUE(q.Notify(static_cast<uint64_t>(i), ("Stop:T05thread:" + std::to_string(i) + ";").c_str()));
    EXPECT_EQ(q.Count(), Gdb_notify_queue::kSlots);
    uint64_t id = 0;
    // Ids run from 0 to 65 over 64 slots: 0 to 63 fill them, then 64 replaces 63 and 65 replaces
    // 64, so 62 comes next.
    EXPECT_EQ(next(q, &id), "Stop:T05thread:65;");
    EXPECT_EQ(id, 65u);
    EXPECT_EQ(next(q), "Stop:T05thread:62;");
    EXPECT_FALSE(q.Notify(1, nullptr));
}

TEST(NotifyQueue, ClearEntryAndClear)
{
    Gdb_notify_queue q;
    q.Notify(7, "a");
    q.Notify(8, "b");
    q.Notify(7, "c");
    // Only one of the two entries for id 7 goes: the older "a", since "c" still comes out below.
    EXPECT_EQ(q.ClearEntry(7), 0);
    EXPECT_EQ(q.ClearEntry(9), -1);
    EXPECT_EQ(next(q), "c");
    EXPECT_EQ(next(q), "b");
    EXPECT_EQ(next(q), "<empty>") << "the cleared slot is skipped";
    q.Notify(1, "x");
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(next(q), "<empty>");
}

} // namespace
