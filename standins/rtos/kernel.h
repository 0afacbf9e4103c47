// The stand-in's internal state, shared by its source files. Everything in
// Kernel is guarded by Kernel::mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standins/rtos/sim.h"

namespace RtosSim::Detail {

enum class TaskState { Ready, Running, Blocked, Ended };
enum class WaitKind { None, Delay, Receive, Send, Notification };

} // namespace RtosSim::Detail

struct RtosTask {
    std::string name;
    unsigned priority = 0;
    std::uint32_t stackDepth = 0;
    TaskFunction_t code = nullptr;
    void *parameters = nullptr;
    bool idle = false;    // the idle task has no thread: it is the clock's jump
    bool service = false; // waits for work only: it keeps no run alive
    void *heapCharge = nullptr;

    RtosSim::Detail::TaskState state = RtosSim::Detail::TaskState::Ready;
    std::int64_t readyOrder = 0; // smaller runs first within a priority

    RtosSim::Detail::WaitKind wait = RtosSim::Detail::WaitKind::None;
    RtosQueue *waitQueue = nullptr;
    bool waitForever = false;
    std::uint64_t wakeAtUs = 0;
    std::uint64_t blockOrder = 0;
    bool timedOut = false;

    std::uint32_t notifyValue = 0;
    bool notifyPending = false;

    int criticalNesting = 0;
    int suspendNesting = 0;
    bool yieldPending = false;

    bool terminate = false;
    std::thread thread;
    std::condition_variable turn;
};

struct RtosQueue {
    std::string name;   // registered name, empty when none
    unsigned index = 0; // creation order, names unregistered queues in reports
    UBaseType_t length = 0;
    UBaseType_t itemSize = 0;
    bool semaphore = false;
    unsigned char *storage = nullptr;
    UBaseType_t head = 0;
    UBaseType_t count = 0;
    std::vector<RtosTask *> receivers;
    std::vector<RtosTask *> senders;
};

namespace RtosSim::Detail {

struct Interrupt {
    std::uint64_t atUs;
    std::uint64_t id;
    int exceptionNumber;
    InterruptHandler handler;
};

struct Kernel {
    std::mutex mutex;
    std::condition_variable driverTurn;
    std::vector<std::unique_ptr<RtosTask>> tasks;
    std::vector<TaskInfo> lastRunTasks;
    RtosTask *running = nullptr;
    bool schedulerRunning = false;
    bool endRequested = false;

    std::uint64_t nowUs = 0;
    std::uint64_t runLimitUs = UINT64_MAX;
    std::int64_t readyBack = 0;
    std::int64_t readyFront = 0;
    std::uint64_t blockCounter = 0;

    std::uint64_t nextInterruptId = 1;
    std::vector<Interrupt> interrupts; // by time, then registration

    std::vector<std::string> trace;
    RunResult lastRun;

    long taskCreateFailAfter = -1;
    unsigned queueCounter = 0;
    std::vector<RtosQueue *> queues;
    QueueHandle_t timerQueue = nullptr;
};

using Lock = std::unique_lock<std::mutex>;

Kernel &kernel();

extern thread_local RtosTask *currentTask;
extern thread_local int exceptionNumber;

void addTrace(const std::string &text);
std::string describeQueue(const RtosQueue *queue);

// Fails when called inside an interrupt handler.
void requireTaskLevel(const char *call);
// Fails unless the caller is a task that may block now.
void requireMayBlock(const char *call);

// The absolute wake-up time of a wait of `ticks` from now.
std::uint64_t deadlineUs(TickType_t ticks);

void makeReady(RtosTask *task, bool front);
// Blocks the current task until it is woken or its deadline passes; the
// wait fields are cleared on return and timedOut tells which.
void blockCurrent(Lock &lock, WaitKind kind, RtosQueue *queue, std::vector<RtosTask *> *list, TickType_t ticks,
                  std::uint64_t deadline);
// Wakes the first waiter of `list` (highest priority, then longest waiting).
RtosTask *wakeFirst(std::vector<RtosTask *> &list);
void wakeTask(RtosTask *task);
// A woken task of higher priority than the caller takes over at once.
void preemptFor(Lock &lock, RtosTask *woken);
void removeFromWaits(RtosTask *task);

// The current task gives up the processor and waits for its next turn; it
// goes to the front of its priority (preempted) or the back (yielding).
void yieldCurrent(Lock &lock, bool front);
// Returns a task's control block and stack to the heap.
void releaseCharge(RtosTask *task);
// Null when creation fails (injected, or no heap).
RtosTask *createTask(TaskFunction_t code, const char *name, std::uint32_t depth, void *parameters, UBaseType_t priority,
                     bool idle);
void timerTaskMain(void *);
// The driver's loop: runs until the run ends, then ends it.
void drive(Lock &lock);
// Ends the run: every task left unwinds and its thread is joined.
void endRun(Lock &lock, RunEnd end, std::string report);

} // namespace RtosSim::Detail
