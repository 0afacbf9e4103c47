// The runtime's message queue on an RTOS queue; it discards when full and
// cannot overwrite.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/messagequeueinterface.h"
#include "standins/rtos/queue.h"

namespace Oru::Platform::Private {

class FreeRTOSQueue final : public MessageQueueInterface
{
public:
    FreeRTOSQueue(QueueHandle_t handle, int capacity) : m_handle(handle), m_capacity(capacity) {}
    ~FreeRTOSQueue() override;

    Status enqueueOrDiscard(const void *item) override;
    Status enqueueOrDiscardFromInterrupt(const void *item) override;
    Status enqueueOrOverwrite(const void *item) override;
    Status enqueueOrOverwriteFromInterrupt(const void *item) override;
    Status receive(void *item, long timeoutMs) override;
    Status receiveFromInterrupt(void *item, long timeoutMs) override;
    bool discardSupported() const override { return true; }
    bool overwriteSupported() const override { return false; }
    bool isOverrun() const override;
    void clearOverrun() override;
    unsigned capacity() const override { return unsigned(m_capacity); }
    bool isEmpty() const override;
    bool isEmptyFromInterrupt() const override;

private:
    void markOverrun();
    void markOverrunFromInterrupt();

    QueueHandle_t m_handle;
    int m_capacity;
    volatile std::uint8_t m_overrun = 0;
};

// Receive timeouts in ticks of the 1 ms tick, saturating below the value
// that means "forever"; negative waits without limit.
TickType_t receiveTicks(long timeoutMs);

} // namespace Oru::Platform::Private
