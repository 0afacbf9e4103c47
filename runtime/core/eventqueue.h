// Event queues: values of one type posted from any task into the GUI task,
// drained by every engine update between the timers and the repaint.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/core/linkedlist.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/messagequeueinterface.h"

namespace Oru {

namespace Platform {

// The typed owner of one platform queue.
template <typename T, unsigned N>
class MessageQueue
{
public:
    MessageQueue() : m_queue(requestQueue(sizeof(T), N))
    {
        if (!m_queue)
            PlatformInterface::error(102, 100055);
    }
    ~MessageQueue() { deleteQueue(m_queue); }
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    MessageQueueInterface *queue() const { return m_queue; }

private:
    MessageQueueInterface *m_queue;
};

} // namespace Platform

namespace Private {

class EventQueueInterface : public LinkedListNode<EventQueueInterface>
{
public:
    virtual void process() = 0;

protected:
    ~EventQueueInterface() = default;
};

// The registered event queues, processed in list order.
extern LinkedList<EventQueueInterface> eventQueues;

// Asks the application, if any, to drain the queues soon.
void requestEventProcessing();

} // namespace Private

enum EventQueueOverrunPolicy : int {
    // A full queue drops the new event and sets its overrun mark.
    DiscardNewEvent = 0,
    // A full queue drops its oldest event and sets its overrun mark.
    OverwriteOldestEvent = 1,
};

template <typename T, EventQueueOverrunPolicy Policy, unsigned N>
class EventQueue : public Private::EventQueueInterface
{
public:
    EventQueue()
    {
        Platform::MessageQueueInterface *queue = m_queue.queue();
        const bool supported = Policy == OverwriteOldestEvent ? queue->overwriteSupported() : queue->discardSupported();
        if (!supported)
            PlatformInterface::error(80, 36);
        insertInto(Private::eventQueues);
    }
    virtual ~EventQueue() = default; // the queue is deleted, then the link removed

    // From any task. An event that does not fit goes to onEventDiscarded in
    // the posting task.
    void postEvent(const T &event)
    {
        Platform::MessageQueueInterface *queue = m_queue.queue();
        const auto status = Policy == OverwriteOldestEvent ? queue->enqueueOrOverwrite(&event)
                                                           : queue->enqueueOrDiscard(&event);
        if (status == Platform::MessageQueueInterface::QueueFull)
            onEventDiscarded(event);
        // Every queued event asks for processing: asking only when the queue
        // was empty loses the wake-up if the GUI task drains it between that
        // check and the enqueue. Repeated requests do not wake the loop again.
        if (status == Platform::MessageQueueInterface::Success)
            Private::requestEventProcessing();
    }

    // From an interrupt handler: the queue's interrupt operations, then the
    // wake-up, which the platform gives from interrupts with its interrupt
    // form. An event that does not fit goes to onEventDiscarded in the handler.
    void postEventFromInterrupt(const T &event)
    {
        Platform::MessageQueueInterface *queue = m_queue.queue();
        const auto status = Policy == OverwriteOldestEvent ? queue->enqueueOrOverwriteFromInterrupt(&event)
                                                           : queue->enqueueOrDiscardFromInterrupt(&event);
        if (status == Platform::MessageQueueInterface::QueueFull)
            onEventDiscarded(event);
        if (status == Platform::MessageQueueInterface::Success)
            Private::requestEventProcessing();
    }

    // Delivers at most one queue's worth, so a poster that keeps posting
    // cannot hold the GUI task here; the rest waits for the next update.
    void process() override
    {
        Platform::MessageQueueInterface *queue = m_queue.queue();
        const unsigned limit = queue->capacity();
        for (unsigned delivered = 0; delivered < limit; ++delivered) {
            T item{};
            if (queue->receive(&item, 0) != Platform::MessageQueueInterface::Success)
                return;
            if (queue->isOverrun()) {
                // Reported once per overrun, not before every later event.
                queue->clearOverrun();
                onQueueOverrun();
            }
            onEvent(item);
        }
    }

    virtual void onQueueOverrun() {}
    virtual void onEvent(const T &event) = 0;
    virtual void onEventDiscarded(const T &) {}

    Platform::MessageQueueInterface *messageQueue() const { return m_queue.queue(); }

private:
    Platform::MessageQueue<T, N> m_queue;
};

} // namespace Oru
