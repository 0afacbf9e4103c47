// Critical sections: nesting per task (and per thread outside tasks), and
// the interrupt mask of the FROM_ISR forms.
#include "standins/rtos/kernel.h"

using namespace RtosSim::Detail;

namespace {

// Threads that are not tasks have no RtosTask to hold the count, so each keeps its own.
thread_local int outsideTaskCriticalNesting = 0;
thread_local UBaseType_t interruptMask = 0;

} // namespace

extern "C" {

void vPortEnterCritical(void)
{
    if (exceptionNumber != 0)
        RtosSim::fail("taskENTER_CRITICAL inside interrupt %d; interrupts use the FROM_ISR form", exceptionNumber);
    if (currentTask)
        ++currentTask->criticalNesting;
    else
        ++outsideTaskCriticalNesting;
}

// Only the outermost exit switches tasks, and only when preemptFor noted a switch it had to put
// off. With a nesting of 2, the first exit just counts down.
void vPortExitCritical(void)
{
    if (exceptionNumber != 0)
        RtosSim::fail("taskEXIT_CRITICAL inside interrupt %d", exceptionNumber);
    RtosTask *self = currentTask;
    int &nesting = self ? self->criticalNesting : outsideTaskCriticalNesting;
    if (nesting <= 0)
        RtosSim::fail("taskEXIT_CRITICAL without a matching taskENTER_CRITICAL");
    if (--nesting == 0 && self && self->suspendNesting == 0 && self->yieldPending) {
        Lock lock(kernel().mutex);
        // Cleared before the switch, since yieldCurrent returns only when this task runs again.
        self->yieldPending = false;
        yieldCurrent(lock, true);
    }
}

// Returns the old mask so that pairs can nest: from 0, two calls return 0 and 0x20, and clearing
// in reverse order ends at 0.
UBaseType_t ulPortSetInterruptMaskFromISR(void)
{
    const UBaseType_t previous = interruptMask;
    interruptMask = configMAX_SYSCALL_INTERRUPT_PRIORITY;
    return previous;
}

void vPortClearInterruptMaskFromISR(UBaseType_t previousMask)
{
    interruptMask = previousMask;
}

} // extern "C"
