// Scheduling and the virtual clock. Every task is a host thread, but only
// the one named by Kernel::running proceeds; the thread that started the
// scheduler is the driver: whenever no task runs it fires due interrupts,
// hands the processor to the first ready task, or, when none is ready,
// moves the clock to the next deadline.
#include "standins/rtos/kernel.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>

namespace RtosSim::Detail {

// Set once by taskMain at the start of a task's thread, so code running on other threads sees null
// here.
thread_local RtosTask *currentTask = nullptr;
// Nonzero while the driver thread runs an interrupt handler; the checks on task-level and blocking
// calls read it.
thread_local int exceptionNumber = 0;

namespace {

// Prints microseconds as milliseconds with three decimals: 1234567 becomes "[1234.567 ms] ".
std::string stamp(std::uint64_t us)
{
    char text[48];
    std::snprintf(text, sizeof text, "[%llu.%03llu ms] ", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
    return text;
}

// Returns once `self` may run again; a task told to end leaves here for good.

void waitForTurn(Lock &lock, RtosTask *self)
{
    Kernel &k = kernel();
    // The wait releases the kernel mutex while asleep, which lets the driver and the chosen task
    // proceed. The condition is checked again after each wake, so a notification sent before the
    // wait began is not lost.
    self->turn.wait(lock, [&] { return k.running == self || self->terminate; });
    if (self->terminate) {
        // Unwinds the task's stack without returning into task code.
        lock.unlock();
        pthread_exit(nullptr);
    }
}

// The caller must already have marked `self` Ready or Blocked. Otherwise neither pickReady nor
// wakeTimedOut would find it again.
void handOver(Lock &lock, RtosTask *self)
{
    Kernel &k = kernel();
    k.running = nullptr;
    k.driverTurn.notify_one();
    waitForTurn(lock, self);
}

void taskMain(RtosTask *self)
{
    currentTask = self;
    {
        // The lock is held only until the first turn comes. Task code runs without it, since
        // kernel calls such as vPortExitCritical take it themselves.
        Lock lock(kernel().mutex);
        waitForTurn(lock, self);
    }
    self->code(self->parameters);
    // A task that returns has ended, as if it had deleted itself.
    Lock lock(kernel().mutex);
    Kernel &k = kernel();
    addTrace("end " + self->name);
    // The record stays in the task list, because endRun still has to join this thread; the Ended
    // state keeps the driver from choosing or reporting it.
    self->state = TaskState::Ended;
    releaseCharge(self);
    k.running = nullptr;
    k.driverTurn.notify_one();
}

// Highest priority wins, and the lowest readyOrder among equals. With priorities 2, 3, 3 and
// orders 1, 9, 4, the last task is picked.
RtosTask *pickReady()
{
    RtosTask *best = nullptr;
    for (auto &task : kernel().tasks) {
        if (task->idle || task->state != TaskState::Ready)
            continue;
        if (!best || task->priority > best->priority ||
            (task->priority == best->priority && task->readyOrder < best->readyOrder))
            best = task.get();
    }
    return best;
}

// Relies on the interrupt list being ordered by time, as only its front is looked at.
void fireDueInterrupts(Lock &lock)
{
    Kernel &k = kernel();
    while (!k.interrupts.empty() && k.interrupts.front().atUs <= k.nowUs) {
        // Taken off the list before the lock is released, so the handler may change the list. The
        // loop then looks at the front again and also fires an interrupt that has become due
        // meanwhile.
        Interrupt irq = std::move(k.interrupts.front());
        k.interrupts.erase(k.interrupts.begin());
        addTrace("interrupt " + std::to_string(irq.exceptionNumber));
        // No task runs while the handler does: running stays null.
        lock.unlock();
        exceptionNumber = irq.exceptionNumber;
        irq.handler();
        exceptionNumber = 0;
        lock.lock();
    }
}

void wakeTimedOut()
{
    Kernel &k = kernel();
    std::vector<RtosTask *> due;
    for (auto &task : k.tasks)
        if (task->state == TaskState::Blocked && !task->waitForever && task->wakeAtUs <= k.nowUs)
            due.push_back(task.get());
    // Waking hands out ready positions in turn, so tasks of equal priority run in the order of
    // their deadlines, and for equal deadlines in the order they blocked.
    std::sort(due.begin(), due.end(), [](const RtosTask *a, const RtosTask *b) {
        return a->wakeAtUs != b->wakeAtUs ? a->wakeAtUs < b->wakeAtUs : a->blockOrder < b->blockOrder;
    });
    for (RtosTask *task : due) {
        if (task->wait != WaitKind::Delay)
            addTrace("timeout " + task->name);
        // The order matters: removeFromWaits needs the waitQueue that wakeTask clears, and
        // wakeTask also resets timedOut, which therefore has to be set last.
        removeFromWaits(task);
        wakeTask(task);
        task->timedOut = true;
    }
}

std::string describeWait(const RtosTask &task)
{
    std::string what;
    switch (task.wait) {
    case WaitKind::Delay:
        what = "to wake";
        break;
    case WaitKind::Receive:
        what = task.waitQueue->semaphore ? "to take " : "to receive from ";
        what += describeQueue(task.waitQueue);
        break;
    case WaitKind::Send:
        what = "to send to " + describeQueue(task.waitQueue);
        break;
    case WaitKind::Notification:
        what = "for a notification";
        break;
    case WaitKind::None:
        what = "for nothing";
        break;
    }
    return task.waitForever ? "waits forever " + what : "waits " + what;
}

// Used when no deadline and no interrupt remain. Service tasks are listed too, although they do
// not keep a run alive.
std::string allBlockedReport()
{
    Kernel &k = kernel();
    std::string report = "rtos: " + stamp(k.nowUs) + "every task waits forever and no interrupt is due:\n";
    for (auto &task : k.tasks) {
        if (task->idle || task->state == TaskState::Ended)
            continue;
        report += "  \"" + task->name + "\" (priority " + std::to_string(task->priority) + ") " + describeWait(*task) +
                  "\n";
    }
    return report;
}

} // namespace

// Gives up the processor while staying ready. With `front` the task goes ahead of its equals, so a
// preempted task resumes before them; without it, they get their turn first.
void yieldCurrent(Lock &lock, bool front)
{
    RtosTask *self = currentTask;
    self->state = TaskState::Ready;
    makeReady(self, front);
    handOver(lock, self);
}

// Clearing the pointer makes a second call harmless: a task that returned has already released its
// charge when endRun goes over all tasks.
void releaseCharge(RtosTask *task)
{
    if (task->heapCharge) {
        vPortFree(task->heapCharge);
        task->heapCharge = nullptr;
    }
}

RtosTask *createTask(TaskFunction_t code, const char *name, std::uint32_t depth, void *parameters, UBaseType_t priority,
                     bool idle)
{
    Kernel &k = kernel();
    // Failure injection: a value of 2 lets two calls pass, fails the third and then switches
    // itself off with -1. A call counts even if the heap refuses it afterwards.
    if (k.taskCreateFailAfter == 0) {
        k.taskCreateFailAfter = -1;
        return nullptr;
    }
    if (k.taskCreateFailAfter > 0)
        --k.taskCreateFailAfter;
    // The control block and the stack come from the RTOS heap, as on the board.
    void *charge = pvPortMalloc(std::size_t(depth) * sizeof(StackType_t) + 96);
    // A depth of 256 asks for 256 * 4 + 96 = 1120 bytes. The block is only accounting; the task
    // really runs on its host thread's stack.
    if (!charge)
        return nullptr;
    auto task = std::make_unique<RtosTask>();
    task->name = name ? name : "";
    // Priorities above the highest level are lowered to it, so 20 becomes 7.
    task->priority = unsigned(std::min<UBaseType_t>(priority, configMAX_PRIORITIES - 1));
    task->stackDepth = depth;
    task->code = code;
    task->parameters = parameters;
    task->idle = idle;
    task->heapCharge = charge;
    task->state = TaskState::Ready;
    makeReady(task.get(), false);
    RtosTask *raw = task.get();
    // An idle task has no thread and pickReady skips it; it exists for its record and its heap
    // charge. A real task's thread starts now but stops in waitForTurn until the driver picks it.
    if (!idle)
        raw->thread = std::thread(taskMain, raw);
    k.tasks.push_back(std::move(task));
    return raw;
}

void timerTaskMain(void *)
{
    // No software-timer API is offered, so no command ever arrives; the task
    // waits on its queue as the board's does when no timer is active.
    unsigned char command[16];
    for (;;)
        xQueueReceive(kernel().timerQueue, command, portMAX_DELAY);
}

// Called and left with the lock held, though it is released in between for the joins and the
// queue's deletion.
void endRun(Lock &lock, RunEnd end, std::string report)
{
    Kernel &k = kernel();
    k.lastRun = RunResult{end, k.nowUs, std::move(report)};
    addTrace("run ends");
    if (!k.lastRun.report.empty())
        std::fputs(k.lastRun.report.c_str(), stderr);
    // Tasks still alive leave their wait and end; their threads are joined
    // so nothing of this run reaches the next one.
    for (auto &task : k.tasks) {
        // A queue can outlive the run, so its wait lists must not keep pointers to tasks that are
        // destroyed below.
        removeFromWaits(task.get());
        task->terminate = true;
        task->turn.notify_one();
    }
    // A woken thread must get the mutex to leave its wait, so joining with the lock held would
    // deadlock.
    lock.unlock();
    for (auto &task : k.tasks)
        if (task->thread.joinable())
            task->thread.join();
    lock.lock();
    k.lastRunTasks.clear();
    // Only after the joins can no thread touch its task, so the records are copied, the charges
    // returned and the tasks destroyed here.
    for (auto &task : k.tasks) {
        k.lastRunTasks.push_back({task->name, task->priority, task->stackDepth, true});
        releaseCharge(task.get());
    }
    k.tasks.clear();
    k.interrupts.clear();
    k.running = nullptr;
    k.schedulerRunning = false;
    if (k.timerQueue) {
        QueueHandle_t timerQueue = k.timerQueue;
        // Cleared while the lock is still held, so nobody who looks during the deletion finds the
        // dying queue.
        k.timerQueue = nullptr;
        lock.unlock();
        vQueueDelete(timerQueue);
        lock.lock();
    }
}

// Each pass either starts one task or moves the clock, so virtual time stands still while any task
// is ready. The function returns only through endRun.
void drive(Lock &lock)
{
    Kernel &k = kernel();
    for (;;) {
        k.driverTurn.wait(lock, [&] { return k.running == nullptr; });
        if (k.endRequested)
            return endRun(lock, RunEnd::Ended, {});
        // Comes before the choice of a task, so one woken by a handler competes at once with those
        // already ready.
        fireDueInterrupts(lock);
        if (RtosTask *next = pickReady()) {
            next->state = TaskState::Running;
            k.running = next;
            addTrace("run " + next->name);
            next->turn.notify_one();
            continue;
        }
        bool alive = false;
        std::uint64_t next = UINT64_MAX;
        for (auto &task : k.tasks) {
            if (task->idle || task->state == TaskState::Ended)
                continue;
            // Service tasks do not keep the run going, but their deadlines still count for the
            // clock.
            alive = alive || !task->service;
            if (task->state == TaskState::Blocked && !task->waitForever)
                next = std::min(next, task->wakeAtUs);
        }
        if (!alive)
            return endRun(lock, RunEnd::NoTasksLeft, {});
        // The clock jumps to the nearest event: with a task due at 5000 us and an interrupt at
        // 3000 us, it stops at 3000 and only the interrupt fires.
        if (!k.interrupts.empty())
            next = std::min(next, k.interrupts.front().atUs);
        if (next == UINT64_MAX)
            return endRun(lock, RunEnd::AllBlocked, allBlockedReport());
        // An event exactly at the limit still happens; a later one ends the run with the clock at
        // the limit.
        if (next > k.runLimitUs) {
            k.nowUs = std::max(k.nowUs, k.runLimitUs);
            return endRun(lock, RunEnd::TimeLimit, {});
        }
        k.nowUs = std::max(k.nowUs, next);
        // At one instant interrupts come first: a semaphore given by a
        // handler reaches its waiter before that waiter's timeout.
        fireDueInterrupts(lock);
        wakeTimedOut();
    }
}

Kernel &kernel()
{
    // Never destroyed: task threads that never ran may still wait on it at exit.
    static Kernel *instance = new Kernel;
    return *instance;
}

void addTrace(const std::string &text)
{
    Kernel &k = kernel();
    k.trace.push_back(stamp(k.nowUs) + text);
}

std::string describeQueue(const RtosQueue *queue)
{
    const char *kind = queue->semaphore ? "semaphore" : "queue";
    if (!queue->name.empty())
        return std::string(kind) + " \"" + queue->name + "\"";
    return std::string(kind) + " #" + std::to_string(queue->index);
}

void requireTaskLevel(const char *call)
{
    if (exceptionNumber != 0)
        fail("%s is a task-level call, made inside interrupt %d", call, exceptionNumber);
}

// Stops a call that could never be woken properly: a handler has no task to suspend, and blocking
// inside a critical section or with the scheduler suspended would let other tasks in.
void requireMayBlock(const char *call)
{
    if (exceptionNumber != 0)
        fail("%s would block inside interrupt %d", call, exceptionNumber);
    RtosTask *self = currentTask;
    if (!self || !kernel().schedulerRunning)
        fail("%s would block outside a running task", call);
    if (self->criticalNesting > 0)
        fail("%s would block inside a critical section of \"%s\"", call, self->name.c_str());
    if (self->suspendNesting > 0)
        fail("%s would block while \"%s\" has the scheduler suspended", call, self->name.c_str());
}

// Deadlines fall on tick boundaries, so a wait may be up to one tick shorter than asked: at 2500
// us, 3 ticks give (2 + 3) * 1000 = 5000 us.
std::uint64_t deadlineUs(TickType_t ticks)
{
    const std::uint64_t tick = kernel().nowUs / 1000;
    return (tick + ticks) * 1000;
}

void makeReady(RtosTask *task, bool front)
{
    Kernel &k = kernel();
    // The front counter runs down and the back counter up, so a task can be placed ahead of or
    // behind all its equals without renumbering them.
    task->readyOrder = front ? --k.readyFront : ++k.readyBack;
}

// Returns when the task runs again, with the lock held. The caller reads timedOut to tell a
// timeout from a wake-up.
void blockCurrent(Lock &lock, WaitKind kind, RtosQueue *queue, std::vector<RtosTask *> *list, TickType_t ticks,
                  std::uint64_t deadline)
{
    Kernel &k = kernel();
    RtosTask *self = currentTask;
    self->state = TaskState::Blocked;
    self->wait = kind;
    self->waitQueue = queue;
    // portMAX_DELAY means no timeout; `deadline` is then stored but not used.
    self->waitForever = ticks == portMAX_DELAY;
    self->wakeAtUs = deadline;
    self->blockOrder = ++k.blockCounter;
    self->timedOut = false;
    if (list)
        list->push_back(self);
    handOver(lock, self);
}

void wakeTask(RtosTask *task)
{
    task->state = TaskState::Ready;
    task->wait = WaitKind::None;
    task->waitQueue = nullptr;
    task->timedOut = false;
    makeReady(task, false);
}

// Picks the highest priority and, among equals, the task that has blocked longest. An empty list
// gives null, which preemptFor accepts.
RtosTask *wakeFirst(std::vector<RtosTask *> &list)
{
    if (list.empty())
        return nullptr;
    auto first = std::min_element(list.begin(), list.end(), [](const RtosTask *a, const RtosTask *b) {
        return a->priority != b->priority ? a->priority > b->priority : a->blockOrder < b->blockOrder;
    });
    RtosTask *task = *first;
    list.erase(first);
    wakeTask(task);
    return task;
}

// Switches only for a strictly higher priority; a woken equal waits for its turn.
void preemptFor(Lock &lock, RtosTask *woken)
{
    RtosTask *self = currentTask;
    if (!woken || !self || exceptionNumber != 0 || !kernel().schedulerRunning || woken->priority <= self->priority)
        return;
    if (self->criticalNesting > 0 || self->suspendNesting > 0) {
        // The switch is put off, not dropped: vPortExitCritical makes it on the outermost exit if
        // the scheduler is not suspended.
        self->yieldPending = true;
        return;
    }
    yieldCurrent(lock, true);
}

void removeFromWaits(RtosTask *task)
{
    // Must run while waitQueue is still set; a task that waits on no queue is left as it is.
    if (RtosQueue *queue = task->waitQueue) {
        std::erase(queue->receivers, task);
        std::erase(queue->senders, task);
    }
}

} // namespace RtosSim::Detail
