// The test build's platform message queue: a ring of fixed-size items under
// a mutex, with a condition variable for receives that wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/platforminterface/messagequeueinterface.h"

namespace Oru::Testing {

class RingMessageQueue : public Platform::MessageQueueInterface
{
public:
    RingMessageQueue(unsigned itemSize, unsigned capacity, bool discardSupported = true,
                     bool overwriteSupported = true);

    Status enqueueOrDiscard(const void *item) override;
    Status enqueueOrDiscardFromInterrupt(const void *item) override { return enqueueOrDiscard(item); }
    Status enqueueOrOverwrite(const void *item) override;
    Status receive(void *item, long timeoutMs) override;
    Status receiveFromInterrupt(void *item, long) override { return receive(item, 0); }
    bool discardSupported() const override { return m_discardSupported; }
    bool overwriteSupported() const override { return m_overwriteSupported; }
    bool isOverrun() const override;
    void clearOverrun() override;
    unsigned capacity() const override { return m_capacity; }
    bool isEmpty() const override;
    bool isEmptyFromInterrupt() const override { return isEmpty(); }

    unsigned count() const;

private:
    void pushLocked(const void *item);

    const unsigned m_itemSize;
    const unsigned m_capacity;
    const bool m_discardSupported;
    const bool m_overwriteSupported;
    mutable std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::vector<std::uint8_t> m_storage;
    unsigned m_head = 0;
    unsigned m_count = 0;
    bool m_overrun = false;
};

// What requestQueue hands out next: by default a new RingMessageQueue; a
// test may install its own queue (taken once) or make the request fail.
struct QueueFactory {
    static void setNextQueue(Platform::MessageQueueInterface *queue);
    static void setFailing(bool failing);
    static void reset();
    // Queues made by requestQueue and not yet deleted.
    static int liveQueues();
};

} // namespace Oru::Testing
