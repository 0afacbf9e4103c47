/*
 * Checks the per-thread transfer queues of TransferQueueArea: ring capacity and order, read and
 * write counts, and the lifetime of each thread's queue. The area is keyed by the thread id passed
 * in, not by the calling thread, so one test thread can drive several queues. The first put for an
 * id creates its queue, which find then returns until drop or freeAll removes it.
 */
#include "probeserver/probes/transfer_queue.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace quiver::probes;

namespace {

// The returned id belongs to a finished thread. It still differs from the caller's, because both
// threads were alive at the same time.
std::thread::id otherThread()
{
    std::thread::id id;
    std::thread([&id] { id = std::this_thread::get_id(); }).join();
    return id;
}

class TransferQueueTest : public ::testing::Test
{
protected:
    TransferQueueArea area_;
    std::thread::id self_ = std::this_thread::get_id();
};

TEST_F(TransferQueueTest, HoldsOneEntryLessThanItsCapacity)
{
    // Even values of i queue reads and odd ones writes, so the 8,191 entries are 4,096 reads and
    // 4,095 writes. The ring has 8,192 slots and one stays unused.
    for (std::uint32_t i = 0; i < kQueueCapacity - 1; ++i)
        ASSERT_EQ(area_.put(self_, i & 0xF, (i & 1) != 0, i), TransferQueueArea::Put::Ok) << i;
    EXPECT_EQ(area_.put(self_, 3, false, kQueuedReadValue), TransferQueueArea::Put::Full);
    const TransferQueue &queue = *area_.find(self_);
    EXPECT_EQ(queue.entryCount, 8191);
    EXPECT_EQ(queue.queuedReads + queue.queuedWrites, 8191u);
}

TEST_F(TransferQueueTest, EntriesComeBackInOrderAcrossTheRingEnd)
{
    QueueEntry entry;
    // Move the positions near the end of the ring first.
    for (std::uint32_t i = 0; i < kQueueCapacity - 2; ++i) {
        // Each entry is taken at once, so the queue stays empty while its positions advance by
        // 8,190. Counting from slot 0, the next five entries use slots 8190, 8191, 0, 1 and 2.
        area_.put(self_, 1, true, i);
        area_.get(self_, entry);
    }
    for (std::uint32_t i = 0; i < 5; ++i)
        area_.put(self_, 7, i == 2, 100 + i);
    EXPECT_EQ(area_.find(self_)->queuedWrites, 1u);
    EXPECT_EQ(area_.find(self_)->queuedReads, 4u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(area_.get(self_, entry), TransferQueueArea::Get::Ok);
        EXPECT_EQ(entry.value, 100 + i);
        EXPECT_EQ(entry.write, i == 2 ? 1u : 0u);
    }
    EXPECT_EQ(area_.get(self_, entry), TransferQueueArea::Get::Empty);
    EXPECT_EQ(area_.find(self_)->queuedReads, 0u);

    // The last four taken go back in front, back across the ring end.
    area_.unget(self_, 4);
    // The entries put back are 101 to 104. Entry 102 is the write, so unget must restore one write
    // and three reads to the counts.
    EXPECT_EQ(area_.find(self_)->entryCount, 4);
    EXPECT_EQ(area_.find(self_)->queuedWrites, 1u);
    EXPECT_EQ(area_.find(self_)->queuedReads, 3u);
    for (std::uint32_t i = 1; i < 5; ++i) {
        ASSERT_EQ(area_.get(self_, entry), TransferQueueArea::Get::Ok);
        EXPECT_EQ(entry.value, 100 + i);
    }
    EXPECT_EQ(area_.get(self_, entry), TransferQueueArea::Get::Empty);
}

TEST_F(TransferQueueTest, ThreadsHaveTheirOwnQueues)
{
    const std::thread::id other = otherThread();
    area_.put(self_, 3, false, 1);
    area_.put(other, 7, true, 2);
    area_.put(other, 7, true, 3);
    EXPECT_EQ(area_.activeCount(), 2u);
    EXPECT_EQ(area_.find(self_)->queuedReads, 1u);
    EXPECT_EQ(area_.find(other)->queuedWrites, 2u);

    // Unlike drop, reset empties the queue but keeps it, so find still returns it.
    area_.reset(other);
    EXPECT_EQ(area_.find(other)->entryCount, 0);
    EXPECT_EQ(area_.find(self_)->entryCount, 1);
}

TEST_F(TransferQueueTest, DropFreesTheSlotAndTheRecordForReuse)
{
    area_.put(self_, 3, false, 1);
    area_.drop(self_);
    EXPECT_EQ(area_.find(self_), nullptr);
    EXPECT_EQ(area_.activeCount(), 0u);
    // A later owner of the same thread id starts empty.
    ASSERT_TRUE(area_.create(self_));
    EXPECT_EQ(area_.find(self_)->entryCount, 0);
    EXPECT_EQ(area_.activeCount(), 1u);
}

TEST_F(TransferQueueTest, FullThreadTableRefusesAnotherThread)
{
    // Threads alive at the same time have different ids.
    std::latch done(1);
    std::vector<std::thread::id> ids(kQueueThreadSlots);
    std::vector<std::thread> threads;
    // Every thread stores its id before counting down, so all ids can be read once started.wait()
    // returns. The threads then block on done, which keeps the ids distinct while the table fills.
    std::latch started(static_cast<std::ptrdiff_t>(kQueueThreadSlots));
    for (std::size_t i = 0; i < kQueueThreadSlots; ++i)
        threads.emplace_back([&, i] {
            ids[i] = std::this_thread::get_id();
            started.count_down();
            done.wait();
        });
    started.wait();
    for (const std::thread::id id : ids)
        ASSERT_TRUE(area_.create(id));
    EXPECT_FALSE(area_.create(self_));
    // A put would create the missing queue, but no slot is left, so the answer is NoQueue and not
    // Full.
    EXPECT_EQ(area_.put(self_, 3, false, 0), TransferQueueArea::Put::NoQueue);
    QueueEntry entry;
    EXPECT_EQ(area_.get(self_, entry), TransferQueueArea::Get::NoQueue);
    done.count_down();
    for (std::thread &thread : threads)
        thread.join();
}

TEST_F(TransferQueueTest, FreeAllForgetsEveryQueue)
{
    area_.put(self_, 3, false, 1);
    area_.put(otherThread(), 3, false, 1);
    area_.freeAll();
    EXPECT_EQ(area_.find(self_), nullptr);
    // The count also covers the second thread's queue, whose id was not kept.
    EXPECT_EQ(area_.activeCount(), 0u);
}

} // namespace
