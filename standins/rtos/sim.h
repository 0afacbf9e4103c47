// Controls of the RTOS stand-in's simulation: the virtual clock, timed
// interrupts, the end of a run, the trace, and failure injection. Test
// equipment and other stand-ins use these; firmware code does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standins/rtos/queue.h"
#include "standins/rtos/task.h"

namespace RtosSim {

// Virtual time in microseconds since the last reset. It moves only while
// every task is blocked; the tick count is this divided by 1000.
std::uint64_t nowUs();

// Sets the clock before a run (after reset), e.g. just before the 32-bit
// tick count wraps.
void setClockUs(std::uint64_t us);

// The active exception number of the calling thread: 0 in a task, the
// number given to addTimedInterrupt inside its handler.
int currentExceptionNumber();

// Runs `handler` in interrupt context once the clock reaches `atUs` (at
// once, before the next task runs, when `atUs` is not in the future).
// Returns an id for cancelTimedInterrupt. Handlers may register again.
using InterruptHandler = std::function<void()>;
std::uint64_t addTimedInterrupt(std::uint64_t atUs, int exceptionNumber, InterruptHandler handler);
void cancelTimedInterrupt(std::uint64_t id);

// The run ends when the clock would pass this time (no limit by default).
void setRunLimitMs(std::uint64_t ms);

enum class RunEnd {
    NotRun,
    AllBlocked,  // every task waits forever and no interrupt is due
    TimeLimit,   // the clock reached the run limit
    NoTasksLeft, // every task but the service tasks has ended
    Ended,       // a task called vTaskEndScheduler
};

struct RunResult {
    RunEnd end = RunEnd::NotRun;
    std::uint64_t endUs = 0;
    // For AllBlocked: one line per task saying what it waits for.
    std::string report;
};
RunResult lastRun();

// Forgets everything of earlier runs: clock to 0, interrupts, trace, run
// limit, injected failures, heap budget. Call it between runs (tests do it
// in SetUp). Queues and heap blocks that the program still owns survive.
void reset();

// The trace of the runs since the last reset: one line per task switch,
// interrupt, timeout and note, stamped with virtual time.
const std::vector<std::string> &trace();
void note(const std::string &text);

struct TaskInfo {
    std::string name;
    unsigned priority;
    std::uint32_t stackDepth;
    bool ended;
};
// Every task of the current (or last) run, in creation order.
std::vector<TaskInfo> tasks();

// A task that only waits for work (a driver's interrupt task): like the
// timer task, it keeps no run alive once every other task has ended.
void setServiceTask(TaskHandle_t task);

// The queue registered under `name`, or null.
QueueHandle_t findQueue(const char *name);

// The next task creation after `successes` more successful ones fails.
void failTaskCreation(unsigned successes = 0);
// The allocation after `successes` more successful ones fails (once).
void failHeapAllocation(unsigned successes = 0);
// The RTOS heap's size; pvPortMalloc fails once blocks in use would pass it.
void setHeapBudget(std::size_t bytes);
std::size_t heapInUse();
// The heap block holding address: its number in the order of allocation
// (1 for the first), which is the same in every run of a program, and the
// offset into it. False outside every block in use.
bool heapBlockOf(const void *address, std::uint64_t &number, std::size_t &offset);

// Prints "rtos: " and the message on stderr, then aborts.
[[noreturn, gnu::format(printf, 1, 2)]] void fail(const char *format, ...);

} // namespace RtosSim
