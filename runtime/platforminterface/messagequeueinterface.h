// A platform message queue: fixed-size items from any task or interrupt
// into the GUI task. The port supplies the queues through requestQueue.
#pragma once

namespace Oru::Platform {

class MessageQueueInterface
{
public:
    enum Status : int {
        Success = 0,
        // The queue was full; the item was not queued and the overrun mark is set.
        QueueFull = 1,
        NothingToReceive = 3,
        ReceiveTimedOut = 4,
        NotSupported = 6,
    };

    virtual ~MessageQueueInterface() = default;
    virtual Status enqueueOrDiscard(const void *item) = 0;
    virtual Status enqueueOrDiscardFromInterrupt(const void *item) = 0;
    virtual Status enqueueOrOverwrite(const void *item) = 0;
    virtual Status enqueueOrOverwriteFromInterrupt(const void *item) { return enqueueOrOverwrite(item); }
    virtual Status receive(void *item, long timeoutMs) = 0;
    virtual Status receiveFromInterrupt(void *item, long timeoutMs) = 0;
    virtual bool discardSupported() const = 0;
    virtual bool overwriteSupported() const = 0;
    virtual bool isOverrun() const = 0;
    virtual void clearOverrun() = 0;
    virtual unsigned capacity() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isEmptyFromInterrupt() const = 0;
};

// The port's factory: null when no queue can be made.
MessageQueueInterface *requestQueue(unsigned itemSize, unsigned capacity);
void deleteQueue(MessageQueueInterface *queue);

} // namespace Oru::Platform
