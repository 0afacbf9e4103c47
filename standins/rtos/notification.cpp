// Direct-to-task notification.
#include "standins/rtos/kernel.h"

using namespace RtosSim::Detail;

namespace {

// Shared core of the task and interrupt calls, entered with the kernel mutex held. It updates the
// value, marks the notification pending, then wakes the target only if it is blocked on a
// notification, not on a queue or delay. With `woken` set, the switch is left to the caller; with
// null, the woken task may take over here.
BaseType_t notify(Lock &lock, RtosTask *task, std::uint32_t value, eNotifyAction action, BaseType_t *woken)
{
    configASSERT(task && !task->idle);
    const bool wasPending = task->notifyPending;
    switch (action) {
    case eNoAction:
        break;
    case eSetBits:
        task->notifyValue |= value;
        break;
    case eIncrement:
        ++task->notifyValue;
        break;
    case eSetValueWithOverwrite:
        task->notifyValue = value;
        break;
    // The one action that can fail: an unread notification keeps its value, and the return comes
    // before any state changes.
    case eSetValueWithoutOverwrite:
        if (wasPending)
            return pdFAIL;
        task->notifyValue = value;
        break;
    }
    // Set even for eNoAction, so a later wait returns at once although the value is unchanged.
    task->notifyPending = true;
    if (task->state == TaskState::Blocked && task->wait == WaitKind::Notification) {
        wakeTask(task);
        if (woken)
            *woken = pdTRUE;
        else
            preemptFor(lock, task);
    }
    return pdPASS;
}

RtosTask *notifyWaiter(const char *call)
{
    requireTaskLevel(call);
    if (!currentTask)
        RtosSim::fail("%s called outside a task", call);
    return currentTask;
}

} // namespace

extern "C" {

BaseType_t xTaskNotify(TaskHandle_t task, std::uint32_t value, eNotifyAction action)
{
    requireTaskLevel("xTaskNotify");
    Lock lock(kernel().mutex);
    return notify(lock, task, value, action, nullptr);
}

BaseType_t xTaskNotifyFromISR(TaskHandle_t task, std::uint32_t value, eNotifyAction action,
                              BaseType_t *higherPriorityTaskWoken)
{
    BaseType_t woken = pdFALSE;
    Lock lock(kernel().mutex);
    const BaseType_t result = notify(lock, task, value, action, &woken);
    if (higherPriorityTaskWoken && woken)
        *higherPriorityTaskWoken = pdTRUE;
    return result;
}

// A notification already pending is consumed at once, and `clearOnEntry` is then ignored. `value`
// is written on failure too, and before `clearOnExit` applies: a value of 6 with `clearOnExit` 2
// reports 6 and leaves 4.
BaseType_t xTaskNotifyWait(std::uint32_t clearOnEntry, std::uint32_t clearOnExit, std::uint32_t *value,
                           TickType_t ticksToWait)
{
    RtosTask *self = notifyWaiter("xTaskNotifyWait");
    Lock lock(kernel().mutex);
    if (!self->notifyPending) {
        self->notifyValue &= ~clearOnEntry;
        if (ticksToWait > 0) {
            lock.unlock();
            requireMayBlock("xTaskNotifyWait");
            lock.lock();
            blockCurrent(lock, WaitKind::Notification, nullptr, nullptr, ticksToWait, deadlineUs(ticksToWait));
        }
    }
    if (value)
        *value = self->notifyValue;
    if (!self->notifyPending)
        return pdFALSE;
    self->notifyValue &= ~clearOnExit;
    self->notifyPending = false;
    return pdTRUE;
}

BaseType_t xTaskNotifyGive(TaskHandle_t task)
{
    return xTaskNotify(task, 0, eIncrement);
}

void vTaskNotifyGiveFromISR(TaskHandle_t task, BaseType_t *higherPriorityTaskWoken)
{
    xTaskNotifyFromISR(task, 0, eIncrement, higherPriorityTaskWoken);
}

// Uses the value as a counter and tests it rather than the pending flag. From 3 it returns 3 and
// leaves 2, or 0 with `clearOnExit`. It returns 0 after a timeout, or when the waking notification
// left the value at 0.
std::uint32_t ulTaskNotifyTake(BaseType_t clearOnExit, TickType_t ticksToWait)
{
    RtosTask *self = notifyWaiter("ulTaskNotifyTake");
    Lock lock(kernel().mutex);
    if (self->notifyValue == 0 && ticksToWait > 0) {
        lock.unlock();
        requireMayBlock("ulTaskNotifyTake");
        lock.lock();
        blockCurrent(lock, WaitKind::Notification, nullptr, nullptr, ticksToWait, deadlineUs(ticksToWait));
    }
    const std::uint32_t result = self->notifyValue;
    if (result != 0)
        self->notifyValue = clearOnExit ? 0 : result - 1;
    self->notifyPending = false;
    return result;
}

} // extern "C"
