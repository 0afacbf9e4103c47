/*
 * Keeps fixed-size items as raw bytes in a ring guarded by a mutex, with the oldest at m_head.
 * Senders either give up or drop the oldest item when the ring is full; receivers take from the
 * head and may wait for a sender. requestQueue hands out such a ring or the queue a test
 * installed, and deleteQueue takes either back. Both work on the factory state below, which has no
 * lock of its own.
 */
#include "tests/runtime/support/testmessagequeue.h"

#include <chrono>
#include <cstring>
#include <set>

namespace Oru::Testing {

namespace {

Platform::MessageQueueInterface *nextQueue = nullptr;
bool failing = false;
int liveQueueCount = 0;

} // namespace

RingMessageQueue::RingMessageQueue(unsigned itemSize, unsigned capacity, bool discardSupported, bool overwriteSupported)
    : m_itemSize(itemSize), m_capacity(capacity), m_discardSupported(discardSupported),
      m_overwriteSupported(overwriteSupported), m_storage(std::size_t(itemSize) * capacity)
{
}

// The caller holds m_mutex and has made sure that a slot is free; a full ring would have its
// oldest item overwritten while m_count ran past m_capacity.
void RingMessageQueue::pushLocked(const void *item)
{
    // With capacity 4, head 3 and count 2, the new item goes to slot 5 % 4 = 1.
    const unsigned slot = (m_head + m_count) % m_capacity;
    std::memcpy(&m_storage[std::size_t(slot) * m_itemSize], item, m_itemSize);
    ++m_count;
    m_notEmpty.notify_one();
}

Platform::MessageQueueInterface::Status RingMessageQueue::enqueueOrDiscard(const void *item)
{
    if (!m_discardSupported)
        return NotSupported;
    std::lock_guard lock(m_mutex);
    if (m_count == m_capacity) {
        // Stays set until clearOverrun, even after items are received.
        m_overrun = true;
        return QueueFull;
    }
    pushLocked(item);
    return Success;
}

Platform::MessageQueueInterface::Status RingMessageQueue::enqueueOrOverwrite(const void *item)
{
    if (!m_overwriteSupported)
        return NotSupported;
    std::lock_guard lock(m_mutex);
    if (m_count == m_capacity) {
        m_overrun = true;
        // Drops the oldest item. With capacity 4, full and head 1, head becomes 2 and count 3, so
        // the push lands in slot 5 % 4 = 1, the one just given up.
        m_head = (m_head + 1) % m_capacity;
        --m_count;
    }
    pushLocked(item);
    return Success;
}

Platform::MessageQueueInterface::Status RingMessageQueue::receive(void *item, long timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (m_count == 0) {
        // Zero or negative never waits; receiveFromInterrupt relies on this by passing 0.
        if (timeoutMs <= 0)
            return NothingToReceive;
        // Waiting releases the mutex so a sender can push; the predicate guards against spurious
        // wakeups and another receiver taking the item first.
        if (!m_notEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_count > 0; }))
            return ReceiveTimedOut;
    }
    std::memcpy(item, &m_storage[std::size_t(m_head) * m_itemSize], m_itemSize);
    m_head = (m_head + 1) % m_capacity;
    --m_count;
    return Success;
}

bool RingMessageQueue::isOverrun() const
{
    std::lock_guard lock(m_mutex);
    return m_overrun;
}

void RingMessageQueue::clearOverrun()
{
    std::lock_guard lock(m_mutex);
    m_overrun = false;
}

bool RingMessageQueue::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_count == 0;
}

unsigned RingMessageQueue::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void QueueFactory::setNextQueue(Platform::MessageQueueInterface *queue)
{
    nextQueue = queue;
}

void QueueFactory::setFailing(bool fail)
{
    failing = fail;
}

void QueueFactory::reset()
{
    // liveQueueCount is left alone, so queues still out remain counted after a reset.
    nextQueue = nullptr;
    failing = false;
}

int QueueFactory::liveQueues()
{
    return liveQueueCount;
}

} // namespace Oru::Testing

namespace Oru::Platform {

namespace {

// Queues a test installed belong to the test; only the rings made here are deleted here.
std::set<MessageQueueInterface *> &ownedRings()
{
    static std::set<MessageQueueInterface *> rings;
    return rings;
}

} // namespace

MessageQueueInterface *requestQueue(unsigned itemSize, unsigned capacity)
{
    if (Testing::failing)
        return nullptr;
    // Installed queues count as well, so they too must go through deleteQueue.
    ++Testing::liveQueueCount;
    if (MessageQueueInterface *queue = Testing::nextQueue) {
        Testing::nextQueue = nullptr;
        return queue;
    }
    MessageQueueInterface *ring = new Testing::RingMessageQueue(itemSize, capacity);
    ownedRings().insert(ring);
    return ring;
}

void deleteQueue(MessageQueueInterface *queue)
{
    if (!queue)
        return;
    --Testing::liveQueueCount;
    // erase returns 1 only for a ring made by requestQueue, and forgets it in the same step.
    if (ownedRings().erase(queue))
        delete queue;
}

} // namespace Oru::Platform
