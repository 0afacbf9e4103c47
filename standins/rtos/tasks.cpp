// The task API: creation, deletion, the scheduler's start and end, delays,
// yields, the tick count and task information.
#include "standins/rtos/kernel.h"

#include <pthread.h>

using namespace RtosSim::Detail;

extern "C" {

// A failed assertion ends in RtosSim::fail, with the place that raised it in the message.
void vAssertCalled(const char *file, int line)
{
    RtosSim::fail("assertion failed at %s:%d", file, line);
}

BaseType_t xTaskCreate(TaskFunction_t code, const char *name, std::uint32_t stackDepth, void *parameters,
                       UBaseType_t priority, TaskHandle_t *createdTask)
{
    requireTaskLevel("xTaskCreate");
    configASSERT(code);
    Lock lock(kernel().mutex);
    RtosTask *task = createTask(code, name, stackDepth, parameters, priority, false);
    // The handle is stored before preemptFor, so the new task can already use it if it gets to run
    // first. A failed creation stores null here and then returns the error code.
    if (createdTask)
        *createdTask = task;
    if (!task)
        return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;
    preemptFor(lock, task);
    return pdPASS;
}

// A null handle means the calling task, and the idle task is refused. A task that deletes itself
// under a running scheduler does not return from here; in the other cases the target is marked and
// the caller goes on.
void vTaskDelete(TaskHandle_t task)
{
    requireTaskLevel("vTaskDelete");
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    RtosTask *target = task ? task : currentTask;
    configASSERT(target && !target->idle);
    addTrace("delete " + target->name);
    removeFromWaits(target);
    // The task is not taken off the kernel's list here. The Ended state is what makes
    // uxTaskGetNumberOfTasks leave it out.
    target->state = TaskState::Ended;
    target->terminate = true;
    releaseCharge(target);
    // The caller gives up the processor for good: nothing is running, the driver is told to take
    // its turn, and the mutex is released before the thread exits so that the driver can take it.
    if (target == currentTask && k.schedulerRunning) {
        k.running = nullptr;
        k.driverTurn.notify_one();
        lock.unlock();
        pthread_exit(nullptr);
    }
    target->turn.notify_one();
}

void vTaskStartScheduler(void)
{
    if (currentTask || exceptionNumber)
        RtosSim::fail("vTaskStartScheduler called from a task or an interrupt");
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    if (k.schedulerRunning)
        RtosSim::fail("vTaskStartScheduler called twice");
    k.lastRun = {};
    k.endRequested = false;
    // The queue calls run without the kernel mutex held; it is taken again to store the result and
    // create the tasks.
    lock.unlock();
    QueueHandle_t timerQueue = xQueueCreate(configTIMER_QUEUE_LENGTH, 16);
    if (timerQueue)
        vQueueAddToRegistry(timerQueue, "TmrQ");
    lock.lock();
    k.timerQueue = timerQueue;
    RtosTask *idle = createTask(nullptr, "IDLE", configMINIMAL_STACK_SIZE, nullptr, tskIDLE_PRIORITY, true);
    // The timer task is tried only when the queue and the idle task exist, so the single test for
    // a null timer below covers a failure of any of the three.
    RtosTask *timer = timerQueue && idle ? createTask(timerTaskMain, "Tmr Svc", configTIMER_TASK_STACK_DEPTH, nullptr,
                                                      configTIMER_TASK_PRIORITY, false)
                                         : nullptr;
    k.schedulerRunning = true;
    if (timer)
        timer->service = true;
    if (!timer) {
        // The board masks interrupts and stops here; the host ends the run.
        return endRun(lock, RtosSim::RunEnd::NotRun, "rtos: the scheduler could not create its idle and timer tasks\n");
    }
    addTrace("scheduler starts");
    drive(lock);
}

// Hands the turn to the driver and ends the thread much as a self-delete does, but sets
// endRequested and leaves the task's state alone. The next vTaskStartScheduler resets
// endRequested.
void vTaskEndScheduler(void)
{
    requireTaskLevel("vTaskEndScheduler");
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    RtosTask *self = currentTask;
    if (!self || !k.schedulerRunning)
        RtosSim::fail("vTaskEndScheduler called outside a running task");
    k.endRequested = true;
    self->terminate = true;
    k.running = nullptr;
    k.driverTurn.notify_one();
    lock.unlock();
    pthread_exit(nullptr);
}

void vTaskDelay(TickType_t ticks)
{
    requireTaskLevel("vTaskDelay");
    if (ticks == 0)
        return vTaskYield();
    // A delay of 0 has already left through vTaskYield, which postpones the switch where the
    // caller may not give way, so only real delays need this check.
    requireMayBlock("vTaskDelay");
    Lock lock(kernel().mutex);
    blockCurrent(lock, WaitKind::Delay, nullptr, nullptr, ticks == portMAX_DELAY ? ticks - 1 : ticks,
                 deadlineUs(ticks));
}

void vTaskYield(void)
{
    requireTaskLevel("taskYIELD");
    Lock lock(kernel().mutex);
    if (!currentTask || !kernel().schedulerRunning)
        return;
    // Inside a critical section or with the scheduler suspended the switch must wait. The request
    // is only noted, and xTaskResumeAll carries it out when both counts are 0.
    if (currentTask->criticalNesting > 0 || currentTask->suspendNesting > 0) {
        currentTask->yieldPending = true;
        return;
    }
    yieldCurrent(lock, false);
}

TickType_t xTaskGetTickCount(void)
{
    requireTaskLevel("xTaskGetTickCount");
    return xTaskGetTickCountFromISR();
}

// One tick is one millisecond of simulated time, rounded down: 2500 us gives tick 2.
TickType_t xTaskGetTickCountFromISR(void)
{
    return TickType_t(RtosSim::nowUs() / 1000);
}

TaskHandle_t xTaskGetCurrentTaskHandle(void)
{
    return currentTask;
}

// The pointer refers to the task's own name string, so it must not be used after that task object
// is gone. Outside a task, a null handle gives null.
const char *pcTaskGetName(TaskHandle_t task)
{
    RtosTask *target = task ? task : currentTask;
    return target ? target->name.c_str() : nullptr;
}

UBaseType_t uxTaskPriorityGet(TaskHandle_t task)
{
    RtosTask *target = task ? task : currentTask;
    return target ? target->priority : 0;
}

UBaseType_t uxTaskGetNumberOfTasks(void)
{
    Lock lock(kernel().mutex);
    UBaseType_t count = 0;
    for (auto &task : kernel().tasks)
        count += task->state != TaskState::Ended;
    return count;
}

void vTaskSuspendAll(void)
{
    requireTaskLevel("vTaskSuspendAll");
    if (currentTask)
        ++currentTask->suspendNesting;
}

// Returns pdTRUE only if a postponed yield was carried out here. After two vTaskSuspendAll calls
// the first resume takes the count from 2 to 1 and returns pdFALSE; the second reaches 0 and may
// yield.
BaseType_t xTaskResumeAll(void)
{
    requireTaskLevel("xTaskResumeAll");
    RtosTask *self = currentTask;
    if (!self)
        return pdFALSE;
    configASSERT(self->suspendNesting > 0);
    Lock lock(kernel().mutex);
    if (--self->suspendNesting == 0 && self->criticalNesting == 0 && self->yieldPending) {
        self->yieldPending = false;
        yieldCurrent(lock, true);
        return pdTRUE;
    }
    return pdFALSE;
}

} // extern "C"
