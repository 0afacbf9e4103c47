/*
 * Takes an image from reset to a running scheduler in the order main calls the steps: hardware,
 * platform and memory first, then the GUI task, then the scheduler that lets that task run. A
 * failed task creation ends in stopBoard and does not come back.
 */
#include "platform/board/board_boot.h"

#include "platform/board/board_image.h"
#include "runtime/images/assetsegment.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/runtimeallocation.h"
#include "standins/mcu/mcu_board.h"
#include "standins/rtos/task.h"

// The image's asset segments (from the image compiler).
extern const std::uint8_t *const oxrAssetDataSegments[];

namespace Oru::Platform {

namespace {
constexpr std::uint32_t kSyscallPriority = 0x20;
constexpr std::uint32_t kGuiStackWords = 0x8000;
constexpr UBaseType_t kGuiPriority = 4;
} // namespace

void bootBoard()
{
    PlatformContext *platform = getPlatformInstance();
    platform->initializeHardware();
    platform->initializePlatform();
    // The count is 0 when the image gives none, so a null runtimeAllocations array is not indexed.
    for (unsigned i = 0; i < imageParts.allocationCount(); ++i)
        PlatformInterface::initializeRuntimeAllocation(*imageParts.runtimeAllocations[i]);
    Oru::Private::placeAssetSegments(oxrAssetDataSegments);
}

void createGuiTask()
{
    if (xTaskCreate(Oru_Thread, "Oru_Thread", kGuiStackWords, nullptr, kGuiPriority, nullptr) != pdPASS) {
        PlatformInterface::log("Task creation failed!.\r\n");
        stopBoard();
    }
}

void startScheduler()
{
    // One millisecond of core clocks, less one because SysTick counts from its reload value down
    // through zero: 600 MHz would give 599999.
    Mcu::systick_config(Mcu::system_core_clock() / 1000 - 1);
    Mcu::basepri_set(kSyscallPriority);
    vTaskStartScheduler();
}

void stopBoard()
{
    Mcu::basepri_set(kSyscallPriority);
    Mcu::halt();
}

} // namespace Oru::Platform
