// The multitask demo's tasks: the GUI task and the LED task beside it, both
// created before the scheduler starts.
#pragma once

#include <cstdint>

#include "standins/rtos/task.h"

namespace Multitask {

extern TaskHandle_t LedTask;

constexpr std::uint32_t kLedStackWords = 256;
constexpr std::uint32_t kGuiStackWords = 0x8000;
constexpr UBaseType_t kTaskPriority = 4;
// The LED's half period at speed 1, in 1 ms ticks.
constexpr std::uint32_t kLedPeriodTicks = 350;

// The LED's wait at a speed: 350 / speed ticks, forever at 0.
constexpr TickType_t ledTimeout(std::uint32_t speed)
{
    return speed == 0 ? portMAX_DELAY : TickType_t(kLedPeriodTicks / speed);
}

// The LED, the two tasks, the scheduler; returns only on the host, when
// the run ends.
void startTasks();

} // namespace Multitask

// Blinks the LED at the speed last notified; never returns.
extern "C" void Led_Thread(void *argument);
