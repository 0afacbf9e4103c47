/*
 * Keeps a ring of pending probe transfers for each calling thread and hands them out in the order
 * they were put. put and get create the thread's queue on first use, and QueueTransferSource wraps
 * get and unget so that entries a driver took can go back. Thread slots refer to queues by number,
 * and a dropped queue keeps its ring for the next thread that needs one. A pointer from find lasts
 * only until a queue is added or freeAll runs, as both can move or free the storage.
 */
#include "probeserver/probes/transfer_queue.h"

#include "armdebug/debug_registers.h"

#include <algorithm>

namespace quiver::probes {

void TransferQueue::reset()
{
    // Rewinds the counters only. Ring contents and inUse stay as they are, so create and drop set
    // inUse themselves.
    writePosition = 0;
    readPosition = 0;
    entryCount = 0;
    queuedWrites = 0;
    queuedReads = 0;
}

TransferQueue *TransferQueueArea::find(std::thread::id thread)
{
    for (const ThreadSlot &slot : threads_) {
        if (slot.queue != 0 && slot.thread == thread)
            return &queues_[slot.queue - 1];
    }
    return nullptr;
}

bool TransferQueueArea::create(std::thread::id thread)
{
    if (find(thread))
        return true;
    ThreadSlot *freeSlot = nullptr;
    for (ThreadSlot &slot : threads_) {
        if (slot.queue == 0) {
            freeSlot = &slot;
            break;
        }
    }
    // A full thread table leaves the caller without a queue instead of
    // writing past the table.
    if (!freeSlot)
        return false;

    std::size_t number = 0;
    // The first queue not in use is taken before the vector grows, so a new ring is allocated only
    // when the existing ones are all taken.
    while (number < queues_.size() && queues_[number].inUse)
        ++number;
    if (number == queues_.size()) {
        queues_.emplace_back();
        queues_.back().ring.resize(kQueueCapacity);
    }
    TransferQueue &queue = queues_[number];
    queue.inUse = true;
    queue.reset();
    freeSlot->thread = thread;
    freeSlot->queue = static_cast<std::uint32_t>(number + 1);
    ++activeCount_;
    return true;
}

TransferQueueArea::Put TransferQueueArea::put(std::thread::id thread, std::uint32_t request, bool write,
                                              std::uint32_t value)
{
    if (!create(thread))
        return Put::NoQueue;
    // Looked up after create, which may have grown the vector and moved the queues.
    TransferQueue &queue = *find(thread);
    // One entry stays free: with a capacity of 8192, a put that finds 8191 entries gets Full.
    if (static_cast<std::uint32_t>(queue.entryCount) + 1 >= queue.capacity)
        return Put::Full;
    queue.ring[queue.writePosition] = QueueEntry{request, value, write ? 1u : 0u};
    queue.writePosition = (queue.writePosition + 1) % queue.capacity;
    ++queue.entryCount;
    ++(write ? queue.queuedWrites : queue.queuedReads);
    return Put::Ok;
}

TransferQueueArea::Get TransferQueueArea::get(std::thread::id thread, QueueEntry &entry)
{
    if (!create(thread))
        return Get::NoQueue;
    TransferQueue &queue = *find(thread);
    if (queue.entryCount <= 0)
        return Get::Empty;
    entry = queue.ring[queue.readPosition];
    queue.readPosition = (queue.readPosition + 1) % queue.capacity;
    --queue.entryCount;
    --(entry.write ? queue.queuedWrites : queue.queuedReads);
    return Get::Ok;
}

void TransferQueueArea::unget(std::thread::id thread, std::uint32_t count)
{
    TransferQueue *queue = find(thread);
    if (!queue)
        return;
    // The ring still holds the entries behind the read position; no more
    // than the free part of the ring can go back.
    count = std::min(count, queue->capacity - 1 - static_cast<std::uint32_t>(queue->entryCount));
    for (std::uint32_t i = 0; i < count; ++i) {
        // Adding capacity - 1 steps back one place without going below zero: from 0 it lands on
        // 8191.
        queue->readPosition = (queue->readPosition + queue->capacity - 1) % queue->capacity;
        ++queue->entryCount;
        ++(queue->ring[queue->readPosition].write ? queue->queuedWrites : queue->queuedReads);
    }
}

void TransferQueueArea::reset(std::thread::id thread)
{
    if (TransferQueue *queue = find(thread))
        queue->reset();
}

void TransferQueueArea::drop(std::thread::id thread)
{
    for (ThreadSlot &slot : threads_) {
        if (slot.queue != 0 && slot.thread == thread) {
            TransferQueue &queue = queues_[slot.queue - 1];
            queue.reset();
            queue.inUse = false;
            slot = ThreadSlot{};
            --activeCount_;
            return;
        }
    }
}

void TransferQueueArea::freeAll()
{
    // The slots below must be cleared along with the queues, since their numbers would otherwise
    // point into an empty vector.
    queues_.clear();
    queues_.shrink_to_fit();
    activeCount_ = 0;
    threads_ = {};
}

bool QueueTransferSource::next(drivers::QueuedTransfer &entry)
{
    QueueEntry queued;
    if (queues_.get(thread_, queued) != TransferQueueArea::Get::Ok)
        return false;
    // The read/write bit of the request byte follows the entry's kind.
    const auto request = static_cast<std::uint8_t>(queued.request);
    entry.request = queued.write ? armdebug::request::asWrite(request) : armdebug::request::asRead(request);
    entry.value = queued.value;
    return true;
}

void QueueTransferSource::giveBack(std::size_t count)
{
    // Clamped before the cast, because a larger std::size_t would lose its upper bits and give
    // back the wrong number.
    queues_.unget(thread_, static_cast<std::uint32_t>(std::min<std::size_t>(count, kQueueCapacity)));
}

} // namespace quiver::probes
