// Queues and binary semaphores (a semaphore is a queue of one empty item).
#include <algorithm>
#include <cstring>
#include <new>

#include "standins/rtos/kernel.h"
#include "standins/rtos/semphr.h"

using namespace RtosSim::Detail;

namespace {

// Builds the queue in a single heap block: the control block, rounded up to the port's alignment,
// then the item ring. Returns null when the size would overflow or the heap refuses. The queue is
// listed in the kernel so that findQueue can reach it.
QueueHandle_t createQueue(UBaseType_t length, UBaseType_t itemSize, bool semaphore)
{
    configASSERT(length > 0);
    // Keeps the multiplication below from wrapping; the zero test comes first because it guards
    // the division.
    if (itemSize != 0 && length > (SIZE_MAX - sizeof(RtosQueue)) / itemSize)
        return nullptr;
    // One block from the RTOS heap for the control block and the items, as
    // on the board, so an exhausted heap fails the creation.
    const std::size_t header = (sizeof(RtosQueue) + portBYTE_ALIGNMENT - 1) & ~std::size_t(portBYTE_ALIGNMENT - 1);
    void *block = pvPortMalloc(header + std::size_t(length) * itemSize);
    if (!block)
        return nullptr;
    // The block is raw memory, so the string and vectors inside need construction here and the
    // explicit destructor call in vQueueDelete.
    auto *queue = new (block) RtosQueue;
    queue->length = length;
    queue->itemSize = itemSize;
    queue->semaphore = semaphore;
    queue->storage = static_cast<unsigned char *>(block) + header;
    Lock lock(kernel().mutex);
    queue->index = ++kernel().queueCounter;
    kernel().queues.push_back(queue);
    return queue;
}

// Needs a free slot, which callers check under the same lock. With length 4 and head 0, a front
// send moves head to (0 + 4 - 1) % 4 = 3. Adding the length first keeps the unsigned subtraction
// from going below zero. With head 3 and count 2, a back send uses slot 5 % 4 = 1.
void copyIn(RtosQueue *queue, const void *item, BaseType_t position)
{
    UBaseType_t slot;
    if (position == queueSEND_TO_FRONT) {
        queue->head = (queue->head + queue->length - 1) % queue->length;
        slot = queue->head;
    } else {
        slot = (queue->head + queue->count) % queue->length;
    }
    if (queue->itemSize)
        std::memcpy(queue->storage + std::size_t(slot) * queue->itemSize, item, queue->itemSize);
    ++queue->count;
}

// Needs at least one item. Semaphores have item size 0, so nothing is copied and `buffer` may be
// null; only head and count change.
void copyOut(RtosQueue *queue, void *buffer)
{
    if (queue->itemSize)
        std::memcpy(buffer, queue->storage + std::size_t(queue->head) * queue->itemSize, queue->itemSize);
    queue->head = (queue->head + 1) % queue->length;
    --queue->count;
}

const char *sendName(const RtosQueue *queue)
{
    return queue->semaphore ? "xSemaphoreGive" : "xQueueSend";
}

const char *receiveName(const RtosQueue *queue)
{
    return queue->semaphore ? "xSemaphoreTake" : "xQueueReceive";
}

} // namespace

extern "C" {

QueueHandle_t xQueueCreate(UBaseType_t length, UBaseType_t itemSize)
{
    requireTaskLevel("xQueueCreate");
    return createQueue(length, itemSize, false);
}

SemaphoreHandle_t xSemaphoreCreateBinary(void)
{
    requireTaskLevel("xSemaphoreCreateBinary");
    return createQueue(1, 0, true);
}

void vQueueDelete(QueueHandle_t queue)
{
    requireTaskLevel("vQueueDelete");
    configASSERT(queue);
    {
        Lock lock(kernel().mutex);
        // Each waiter's task still points at this queue, so freeing it now would leave those
        // pointers dangling.
        if (!queue->receivers.empty() || !queue->senders.empty())
            RtosSim::fail("%s deleted while tasks wait on it", describeQueue(queue).c_str());
        std::erase(kernel().queues, queue);
    }
    queue->~RtosQueue();
    vPortFree(queue);
}

// Tries, then blocks until a slot frees or time runs out. Giving a semaphore passes a wait of 0,
// so a second give without a take returns errQUEUE_FULL.
BaseType_t xQueueGenericSend(QueueHandle_t queue, const void *item, TickType_t ticksToWait, BaseType_t position)
{
    configASSERT(queue);
    requireTaskLevel(sendName(queue));
    configASSERT(item || queue->itemSize == 0);
    Lock lock(kernel().mutex);
    // Fixed once before the loop, so a task that wakes, finds the queue full again and waits anew
    // doesn't extend its total wait.
    const std::uint64_t deadline = deadlineUs(ticksToWait);
    for (bool waited = false;; waited = true) {
        if (queue->count < queue->length) {
            copyIn(queue, item, position);
            // The item is stored before the receiver wakes. Nothing reserves it for that receiver,
            // which is why xQueueReceive checks the count again after each wake.
            preemptFor(lock, wakeFirst(queue->receivers));
            return pdPASS;
        }
        // `timedOut` counts only after a wait in this call; before that it may be left from an
        // earlier one. The space check comes first, so a slot that is free at the deadline is
        // still used.
        if (ticksToWait == 0 || (waited && currentTask->timedOut))
            return errQUEUE_FULL;
        requireMayBlock(sendName(queue));
        blockCurrent(lock, WaitKind::Send, queue, &queue->senders, ticksToWait, deadline);
    }
}

// Never blocks or switches tasks. The flag is only ever raised, so the caller must set it to
// pdFALSE beforehand and can share it between several calls.
BaseType_t xQueueGenericSendFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken,
                                    BaseType_t position)
{
    configASSERT(queue);
    configASSERT(item || queue->itemSize == 0);
    Lock lock(kernel().mutex);
    if (queue->count >= queue->length)
        return errQUEUE_FULL;
    copyIn(queue, item, position);
    if (wakeFirst(queue->receivers) && higherPriorityTaskWoken)
        *higherPriorityTaskWoken = pdTRUE;
    return pdPASS;
}

// Mirror of xQueueGenericSend: taking an item frees a slot, so the task to wake is a blocked
// sender.
BaseType_t xQueueReceive(QueueHandle_t queue, void *buffer, TickType_t ticksToWait)
{
    configASSERT(queue);
    requireTaskLevel(receiveName(queue));
    configASSERT(buffer || queue->itemSize == 0);
    Lock lock(kernel().mutex);
    const std::uint64_t deadline = deadlineUs(ticksToWait);
    for (bool waited = false;; waited = true) {
        if (queue->count > 0) {
            copyOut(queue, buffer);
            preemptFor(lock, wakeFirst(queue->senders));
            return pdPASS;
        }
        if (ticksToWait == 0 || (waited && currentTask->timedOut))
            return errQUEUE_EMPTY;
        requireMayBlock(receiveName(queue));
        blockCurrent(lock, WaitKind::Receive, queue, &queue->receivers, ticksToWait, deadline);
    }
}

BaseType_t xQueueReceiveFromISR(QueueHandle_t queue, void *buffer, BaseType_t *higherPriorityTaskWoken)
{
    configASSERT(queue);
    configASSERT(buffer || queue->itemSize == 0);
    Lock lock(kernel().mutex);
    if (queue->count == 0)
        return errQUEUE_EMPTY;
    copyOut(queue, buffer);
    if (wakeFirst(queue->senders) && higherPriorityTaskWoken)
        *higherPriorityTaskWoken = pdTRUE;
    return pdPASS;
}

UBaseType_t uxQueueMessagesWaiting(QueueHandle_t queue)
{
    requireTaskLevel("uxQueueMessagesWaiting");
    // Called without the lock, because the callee takes the same non-recursive mutex.
    return uxQueueMessagesWaitingFromISR(queue);
}

UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t queue)
{
    configASSERT(queue);
    Lock lock(kernel().mutex);
    return queue->count;
}

UBaseType_t uxQueueSpacesAvailable(QueueHandle_t queue)
{
    requireTaskLevel("uxQueueSpacesAvailable");
    configASSERT(queue);
    Lock lock(kernel().mutex);
    return queue->length - queue->count;
}

void vQueueAddToRegistry(QueueHandle_t queue, const char *name)
{
    configASSERT(queue);
    Lock lock(kernel().mutex);
    queue->name = name ? name : "";
}

// The pointer refers to the queue's own string, so it is valid only until the queue is renamed or
// deleted. An unregistered queue gives null.
const char *pcQueueGetName(QueueHandle_t queue)
{
    configASSERT(queue);
    return queue->name.empty() ? nullptr : queue->name.c_str();
}

} // extern "C"
