/*
 * Creates the GUI task before the scheduler starts, so that there is a task to run; a failed
 * creation is logged and stops the board.
 */
#include "demos/demo_interrupt_handler/interrupt_handler_tasks.h"

#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/platforminterface/log.h"
#include "standins/rtos/task.h"

namespace InterruptHandler {

void startGuiTask()
{
    // Counted in stack words, not bytes: 32768 words, or 128 KiB at four bytes each.
    constexpr std::uint32_t kGuiStackWords = 0x8000;
    constexpr UBaseType_t kGuiPriority = 4;
    if (xTaskCreate(Oru::Platform::Oru_Thread, "OruExec", kGuiStackWords, nullptr, kGuiPriority, nullptr) != pdPASS) {
        Oru::PlatformInterface::log("Task creation failed!.\r\n");
        Oru::Platform::stopBoard();
    }
    Oru::Platform::startScheduler();
}

} // namespace InterruptHandler
