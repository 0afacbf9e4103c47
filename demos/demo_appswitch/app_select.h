// The app switch image's start after the board's asset steps: the LED pin,
// the boot word's choice of application and its task, then the scheduler.
#pragma once

#include "standins/rtos/task.h"

namespace AppSwitch {

extern TaskHandle_t LedTask;
extern TaskHandle_t OruTask;

// Returns only on the host, when the run ends.
void startSelectedApplication();

} // namespace AppSwitch

// Application #1: the GUI task with the appswitch root.
extern "C" void App1_thread(void *argument);
