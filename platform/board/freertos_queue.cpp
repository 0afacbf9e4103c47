/*
 * Implements the runtime's message queue with an RTOS queue that copies items in and out. Sending
 * never waits: a full queue drops the new item and sets an overrun mark that stays until
 * clearOverrun. Only receive can block; the interrupt variants use the RTOS's FromISR calls and
 * must be used in handlers. requestQueue and deleteQueue pair up, since the object lives in
 * oru_malloc memory.
 */
#include "platform/board/freertos_queue.h"

#include <new>

#include "runtime/platforminterface/orumalloc.h"
#include "standins/rtos/task.h"

namespace Oru::Platform {

namespace Private {

TickType_t receiveTicks(long timeoutMs)
{
    if (timeoutMs < 0)
        return portMAX_DELAY;
    // ms x rate / 1000 without the multiply, which overflows past about 71
    // minutes with 32-bit longs.
    const unsigned long ms = static_cast<unsigned long>(timeoutMs);
    // Whole seconds and the remainder are converted apart: at 1000 ticks per second, 1500 ms gives
    // 1000 + 500 = 1500 ticks.
    const std::uint64_t ticks = std::uint64_t(ms / 1000u) * configTICK_RATE_HZ +
                                std::uint64_t(ms % 1000u) * configTICK_RATE_HZ / 1000u;
    // A finite timeout stays one tick below portMAX_DELAY, because that value itself would wait
    // without limit.
    return ticks >= portMAX_DELAY ? portMAX_DELAY - 1 : TickType_t(ticks);
}

FreeRTOSQueue::~FreeRTOSQueue()
{
    if (m_handle)
        vQueueDelete(m_handle);
}

void FreeRTOSQueue::markOverrun()
{
    taskENTER_CRITICAL();
    m_overrun = 1;
    taskEXIT_CRITICAL();
}

void FreeRTOSQueue::markOverrunFromInterrupt()
{
    const UBaseType_t mask = taskENTER_CRITICAL_FROM_ISR();
    m_overrun = 1;
    taskEXIT_CRITICAL_FROM_ISR(mask);
}

MessageQueueInterface::Status FreeRTOSQueue::enqueueOrDiscard(const void *item)
{
    if (xQueueSendToBack(m_handle, item, 0) == pdPASS)
        return Success;
    markOverrun();
    return QueueFull;
}

MessageQueueInterface::Status FreeRTOSQueue::enqueueOrDiscardFromInterrupt(const void *item)
{
    BaseType_t woken = pdFALSE;
    if (xQueueSendToBackFromISR(m_handle, item, &woken) == pdPASS) {
        // Requests a task switch on leaving the interrupt if the item woke a task of higher
        // priority.
        portYIELD_FROM_ISR(woken);
        return Success;
    }
    markOverrunFromInterrupt();
    return QueueFull;
}

MessageQueueInterface::Status FreeRTOSQueue::enqueueOrOverwrite(const void *)
{
    return NotSupported;
}

MessageQueueInterface::Status FreeRTOSQueue::enqueueOrOverwriteFromInterrupt(const void *)
{
    return NotSupported;
}

MessageQueueInterface::Status FreeRTOSQueue::receive(void *item, long timeoutMs)
{
    if (xQueueReceive(m_handle, item, receiveTicks(timeoutMs)) == pdPASS)
        return Success;
    // A timeout of 0 is a plain poll, so finding nothing is not reported as a timeout.
    return timeoutMs == 0 ? NothingToReceive : ReceiveTimedOut;
}

// A handler cannot block, so the timeout is ignored and an empty queue returns at once.
MessageQueueInterface::Status FreeRTOSQueue::receiveFromInterrupt(void *item, long)
{
    BaseType_t woken = pdFALSE;
    if (xQueueReceiveFromISR(m_handle, item, &woken) == pdPASS) {
        portYIELD_FROM_ISR(woken);
        return Success;
    }
    return NothingToReceive;
}

bool FreeRTOSQueue::isOverrun() const
{
    return m_overrun != 0;
}

void FreeRTOSQueue::clearOverrun()
{
    taskENTER_CRITICAL();
    m_overrun = 0;
    taskEXIT_CRITICAL();
}

bool FreeRTOSQueue::isEmpty() const
{
    taskENTER_CRITICAL();
    const bool empty = uxQueueMessagesWaiting(m_handle) == 0;
    taskEXIT_CRITICAL();
    return empty;
}

bool FreeRTOSQueue::isEmptyFromInterrupt() const
{
    return uxQueueMessagesWaitingFromISR(m_handle) == 0;
}

} // namespace Private

MessageQueueInterface *requestQueue(unsigned itemSize, unsigned capacity)
{
    void *memory = oru_malloc(sizeof(Private::FreeRTOSQueue));
    if (!memory)
        return nullptr;
    // The RTOS takes the length first and the item size second, the reverse of this function's
    // parameters.
    QueueHandle_t handle = xQueueCreate(capacity, itemSize);
    if (!handle) {
        // Without a queue the object is useless: give it back and report no
        // queue, so the caller's own failure handling runs.
        oru_free(memory);
        return nullptr;
    }
    return new (memory) Private::FreeRTOSQueue(handle, int(capacity));
}

void deleteQueue(MessageQueueInterface *queue)
{
    if (!queue)
        return;
    // The object was built by placement new, so it is destroyed by hand, which also deletes the
    // RTOS queue, before its memory goes back.
    queue->~MessageQueueInterface();
    oru_free(queue);
}

} // namespace Oru::Platform
