// The example's message queues: a ring of fixed-size items in one thread.
#include <cstring>
#include <vector>

#include "runtime/platforminterface/messagequeueinterface.h"

namespace SceneExample {
namespace {

using Oru::Platform::MessageQueueInterface;

// The oldest item sits at slot m_head and the m_count items run on from there, wrapping at the end
// of m_items. Keeping a count instead of a tail index lets full and empty be told apart, since
// both would give the same two indices. There is no locking, so the interrupt variants simply
// share the ordinary paths.
class RingQueue : public MessageQueueInterface
{
public:
    RingQueue(unsigned itemSize, unsigned capacity)
        : m_itemSize(itemSize), m_capacity(capacity), m_items(static_cast<std::size_t>(itemSize) * capacity)
    {
    }

    Status enqueueOrDiscard(const void *item) override
    {
        if (m_count == m_capacity) {
            m_overrun = true;
            return QueueFull;
        }
        store(item);
        return Success;
    }
    Status enqueueOrDiscardFromInterrupt(const void *item) override { return enqueueOrDiscard(item); }
    // Succeeds on a full ring too: the oldest item is dropped by moving m_head on, which frees the
    // one slot that store then fills. The loss shows only in the overrun mark.
    Status enqueueOrOverwrite(const void *item) override
    {
        if (m_count == m_capacity) {
            m_overrun = true;
            m_head = (m_head + 1) % m_capacity;
            --m_count;
        }
        store(item);
        return Success;
    }
    // Never waits, whatever the timeout: in one thread nothing could add an item meanwhile. The
    // caller's buffer must have room for m_itemSize bytes, and it is left untouched when the ring
    // is empty.
    Status receive(void *item, long) override
    {
        if (m_count == 0)
            return NothingToReceive;
        std::memcpy(item, &m_items[static_cast<std::size_t>(m_head) * m_itemSize], m_itemSize);
        m_head = (m_head + 1) % m_capacity;
        --m_count;
        return Success;
    }
    Status receiveFromInterrupt(void *item, long timeoutMs) override { return receive(item, timeoutMs); }
    bool discardSupported() const override { return true; }
    bool overwriteSupported() const override { return true; }
    bool isOverrun() const override { return m_overrun; }
    void clearOverrun() override { m_overrun = false; }
    unsigned capacity() const override { return m_capacity; }
    bool isEmpty() const override { return m_count == 0; }
    bool isEmptyFromInterrupt() const override { return m_count == 0; }

private:
    // Needs a free slot, which both callers make sure of first; on a full ring the tail would
    // equal m_head and the oldest item would be overwritten.
    void store(const void *item)
    {
        // With capacity 4, m_head 3 and m_count 2, the items are in slots 3 and 0, and the new one
        // goes to (3 + 2) % 4 = 1.
        const unsigned tail = (m_head + m_count) % m_capacity;
        std::memcpy(&m_items[static_cast<std::size_t>(tail) * m_itemSize], item, m_itemSize);
        ++m_count;
    }

    unsigned m_itemSize;
    unsigned m_capacity;
    std::vector<unsigned char> m_items;
    unsigned m_head = 0;
    unsigned m_count = 0;
    // Set by a refused item as well as by an overwritten one. Receiving does not reset it; only
    // clearOverrun does.
    bool m_overrun = false;
};

} // namespace
} // namespace SceneExample

namespace Oru::Platform {

MessageQueueInterface *requestQueue(unsigned itemSize, unsigned capacity)
{
    // A zero capacity would make the ring's index arithmetic divide by zero.
    if (itemSize == 0 || capacity == 0)
        return nullptr;
    return new SceneExample::RingQueue(itemSize, capacity);
}

void deleteQueue(MessageQueueInterface *queue)
{
    delete queue;
}

} // namespace Oru::Platform
