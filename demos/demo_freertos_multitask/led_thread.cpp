/*
 * Creates the GUI and LED tasks, then starts the scheduler. The LED task sleeps until its timeout
 * or a notified speed, and toggles the LED in both cases.
 */
#include "demos/demo_freertos_multitask/led_thread.h"

#include "demos/demo_freertos_multitask/boardutils.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/platforminterface/log.h"

namespace Multitask {

TaskHandle_t LedTask = nullptr;

void startTasks()
{
    using Oru::PlatformInterface::log;
    BoardUtils::initLED();
    if (xTaskCreate(Oru::Platform::Oru_Thread, "OruExec", kGuiStackWords, nullptr, kTaskPriority, nullptr) != pdPASS) {
        log("Task creation failed!.\r\n");
        Oru::Platform::stopBoard();
    }
    // Fills in LedTask before the scheduler starts, so the GUI task finds a valid handle when it
    // first sends a speed.
    if (xTaskCreate(Led_Thread, "LedToggle", kLedStackWords, nullptr, kTaskPriority, &LedTask) != pdPASS) {
        log("LED task creation failed!.\r\n");
        Oru::Platform::stopBoard();
    }
    Oru::Platform::startScheduler();
}

} // namespace Multitask

extern "C" void Led_Thread(void *)
{
    std::uint32_t speed = 1;
    for (;;) {
        std::uint32_t notified = 0;
        // Clears nothing on entry and the whole value on exit; a new speed
        // ends the wait at once.
        if (xTaskNotifyWait(0, 0xFFFFFFFFu, &notified, Multitask::ledTimeout(speed)) == pdTRUE)
            speed = notified;
        // At speed 0 the wait has no timeout, so the LED holds its level until the next
        // notification.
        BoardUtils::toggleLED();
        taskYIELD();
    }
}
