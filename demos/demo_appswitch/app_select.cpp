/*
 * Picks one of two applications from the boot word, creates its task and then starts the
 * scheduler. Only the chosen application's task handle is filled; the other stays null.
 */
#include "demos/demo_appswitch/app_select.h"

#include "demos/demo_appswitch/led_toggle_app.h"
#include "demos/demo_appswitch/system_reset.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/platforminterface/log.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_video.h"

namespace AppSwitch {

TaskHandle_t LedTask = nullptr;
TaskHandle_t OruTask = nullptr;

namespace {

// Stack depths count words, not bytes: at 4 bytes a word, 256 is 1 KB and 0x8000 is 128 KB.
constexpr std::uint32_t kLedStackWords = 256;
constexpr std::uint32_t kOruStackWords = 0x8000;
constexpr UBaseType_t kAppPriority = 4;

} // namespace

void startSelectedApplication()
{
    using Oru::PlatformInterface::log;
    // The level is written before the pin becomes an output, so it starts out high.
    Mcu::gpio_write(kLedPort, kLedPin, true);
    Mcu::gpio_pin_init(kLedPort, kLedPin, Mcu::GpioOutput, true, Mcu::GpioNoInterrupt);

    const std::uint32_t word = *Mcu::boot_word();
    log("\r\nBootloader...\tbooting into application #%d\r\n", static_cast<int>(word));
    // Any word but kLedToggleApp selects application #1, even an unexpected one; 0xFFFFFFFF would
    // be logged as #-1.
    if (word == kLedToggleApp) {
        log("Application #2...blinking LED\r\n");
        if (xTaskCreate(App2_thread, "LedToggle", kLedStackWords, nullptr, kAppPriority, &LedTask) != pdPASS) {
            log("LED task creation failed!\r\n");
            Oru::Platform::stopBoard();
        }
    } else {
        log("Application #1...ORU Application Switch\r\n");
        if (xTaskCreate(App1_thread, "OruExec", kOruStackWords, nullptr, kAppPriority, &OruTask) != pdPASS) {
            log("Task creation failed!\r\n");
            Oru::Platform::stopBoard();
        }
    }
    Oru::Platform::startScheduler();
}

} // namespace AppSwitch

extern "C" void App1_thread(void *argument)
{
    Oru::Platform::Oru_Thread(argument);
}
