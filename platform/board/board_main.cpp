// The image's main: board bring-up, asset segments, the GUI task, the scheduler.
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/platforminterface/log.h"
#include "standins/mcu/mcu_board.h"
#include "standins/rtos/task.h"

namespace {

constexpr std::uint32_t kGuiStackWords = 0x8000;
constexpr UBaseType_t kGuiPriority = 4;

} // namespace

int main()
{
    using namespace Oru::Platform;
    bootBoard();
    if (xTaskCreate(Oru_Thread, "Oru_Thread", kGuiStackWords, nullptr, kGuiPriority, nullptr) != pdPASS) {
        Oru::PlatformInterface::log("Task creation failed!.\r\n");
        stopBoard();
    }
    startScheduler();
    // Only on the host: the run reached its end.
    Mcu::halt();
}
