// The simulation's controls: clock, interrupts, run limit, reset, trace,
// task list and failure injection.
#include "standins/rtos/kernel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

using namespace RtosSim::Detail;

namespace RtosSim {

std::uint64_t nowUs()
{
    Lock lock(kernel().mutex);
    return kernel().nowUs;
}

// Needs no lock, since the number is thread-local.
int currentExceptionNumber()
{
    return exceptionNumber;
}

std::uint64_t addTimedInterrupt(std::uint64_t atUs, int number, InterruptHandler handler)
{
    // Zero means task level to xPortIsInsideInterrupt, so a handler can't carry it.
    if (number <= 0)
        fail("interrupt exception number %d is not positive", number);
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    const std::uint64_t id = k.nextInterruptId++;
    // Finds the first entry strictly later than `atUs`, so equal times keep registration order:
    // adding 200 to 100, 200, 300 puts it after the existing 200.
    auto at = std::upper_bound(k.interrupts.begin(), k.interrupts.end(), atUs,
                               [](std::uint64_t t, const Interrupt &irq) { return t < irq.atUs; });
    k.interrupts.insert(at, Interrupt{atUs, id, number, std::move(handler)});
    return id;
}

// An id that is no longer listed is ignored. Ids aren't restarted by reset, so an old one can't
// cancel a newer interrupt.
void cancelTimedInterrupt(std::uint64_t id)
{
    Lock lock(kernel().mutex);
    std::erase_if(kernel().interrupts, [id](const Interrupt &irq) { return irq.id == id; });
}

void setRunLimitMs(std::uint64_t ms)
{
    Lock lock(kernel().mutex);
    // Saturates instead of wrapping: 5 becomes 5000, while a value too large to multiply by 1000
    // means no limit.
    kernel().runLimitUs = ms > UINT64_MAX / 1000 ? UINT64_MAX : ms * 1000;
}

RunResult lastRun()
{
    Lock lock(kernel().mutex);
    return kernel().lastRun;
}

// Works in order: flag and wake every task, join the threads, then free their heap charges and
// drop the records. The records must outlive the threads, which still use them while ending.
void reset()
{
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    if (k.schedulerRunning)
        fail("reset during a run");
    // Tasks created but never started end here.
    for (auto &task : k.tasks) {
        task->terminate = true;
        task->turn.notify_one();
    }
    // A thread waiting on its condition variable must regain the mutex before it can leave the
    // wait, so joining with the lock held would deadlock.
    lock.unlock();
    for (auto &task : k.tasks)
        if (task->thread.joinable())
            task->thread.join();
    lock.lock();
    for (auto &task : k.tasks)
        if (task->heapCharge)
            vPortFree(task->heapCharge);
    k.tasks.clear();
    k.lastRunTasks.clear();
    k.interrupts.clear();
    k.trace.clear();
    k.lastRun = {};
    k.nowUs = 0;
    k.runLimitUs = UINT64_MAX;
    k.taskCreateFailAfter = -1;
    k.endRequested = false;
    lock.unlock();
    // The largest possible count of successes, which in practice turns the injected failure off.
    failHeapAllocation(~0u);
    setHeapBudget(configTOTAL_HEAP_SIZE);
}

void setClockUs(std::uint64_t us)
{
    Lock lock(kernel().mutex);
    if (kernel().schedulerRunning)
        fail("setClockUs during a run");
    kernel().nowUs = us;
}

// Returns the live vector, not a copy: later entries show up in it and reset empties it.
const std::vector<std::string> &trace()
{
    return kernel().trace;
}

void note(const std::string &text)
{
    Lock lock(kernel().mutex);
    addTrace("note " + text);
}

std::vector<TaskInfo> tasks()
{
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    // Once the task records are gone, the list saved from the last run answers instead.
    if (k.tasks.empty())
        return k.lastRunTasks;
    std::vector<TaskInfo> result;
    for (auto &task : k.tasks)
        result.push_back({task->name, task->priority, task->stackDepth, task->state == TaskState::Ended});
    return result;
}

void setServiceTask(TaskHandle_t task)
{
    Lock lock(kernel().mutex);
    if (task)
        task->service = true;
}

// If several queues share a name, the one created first is returned.
QueueHandle_t findQueue(const char *name)
{
    Lock lock(kernel().mutex);
    for (RtosQueue *queue : kernel().queues)
        if (queue->name == name)
            return queue;
    return nullptr;
}

void failTaskCreation(unsigned successes)
{
    Lock lock(kernel().mutex);
    // Zero makes the next creation fail; the idle value is -1, so the count needs a signed type.
    kernel().taskCreateFailAfter = long(successes);
}

// Takes no lock, so it can be called with the kernel mutex held, as reset does.
void fail(const char *format, ...)
{
    std::fputs("rtos: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace RtosSim

BaseType_t xPortIsInsideInterrupt(void)
{
    return RtosSim::currentExceptionNumber() != 0 ? pdTRUE : pdFALSE;
}
