#include "demos/demo_appswitch/led_toggle_app.h"

#include <cstring>

#include "demos/demo_appswitch/bg_image.h"
#include "demos/demo_appswitch/system_reset.h"
#include "platform/board/display_bring_up.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_video.h"
#include "standins/rtos/task.h"

namespace AppSwitch {

FrameBufferInfo fbInfo{};

namespace {

// On the board this sits at the start of the non-cacheable region, over the
// GPU memory and the non-cacheable heap's table: application #2 uses
// neither. It holds one layer of the screen's size.
alignas(64) std::uint8_t s_frameBuffer[std::size_t(kFrameBufferWidth) * kFrameBufferHeight * 4];

void toggleLed()
{
    if (Mcu::gpio_read(kLedPort, kLedPin))
        Mcu::gpio_write(kLedPort, kLedPin, false);
    else
        Mcu::gpio_write(kLedPort, kLedPin, true);
}

} // namespace

} // namespace AppSwitch

extern "C" void App2_thread(void *)
{
    using namespace AppSwitch;
    Oru::Platform::Private::prepareDisplayController();

    // Layer 0 as wide and high as the screen, so the picture is centred on
    // what the screen shows.
    Mcu::FrameBufferLayerConfig config{};
    Mcu::display_layer_default_config(&config);
    config.startX = 0;
    config.startY = 0;
    config.pixelFormat = Mcu::kFormatXrgb8888;
    if (config.width > kFrameBufferWidth)
        config.width = kFrameBufferWidth;
    if (config.height > kFrameBufferHeight)
        config.height = kFrameBufferHeight;
    config.strideBytes = static_cast<std::uint16_t>(config.width * 4u);
    Mcu::display_layer_apply_config(0, &config);
    fbInfo = FrameBufferInfo{config.startX, config.startY,      config.width,
                             config.height, config.strideBytes, config.pixelFormat};

    const int width = fbInfo.width, height = fbInfo.height;
    // White: blue, green and red 255, the fourth byte 0.
    for (int row = 0; row < height; ++row) {
        std::uint8_t *line = s_frameBuffer + std::size_t(row) * fbInfo.strideBytes;
        for (int x = 0; x < width; ++x) {
            line[x * 4] = 255;
            line[x * 4 + 1] = 255;
            line[x * 4 + 2] = 255;
            line[x * 4 + 3] = 0;
        }
    }
    if (width >= kBgImageSize && height >= kBgImageSize) {
        auto *pixels = reinterpret_cast<std::uint32_t *>(s_frameBuffer);
        for (int i = 0; i < kBgImageSize; ++i)
            std::memcpy(pixels + pictureOffset(width, height) + i * width, bg_image.data() + i * kBgImageRowBytes,
                        kBgImageRowBytes);
    }
    Mcu::display_layer_set_buffer(0, s_frameBuffer);
    Mcu::display_layer_enable(0, true);

    for (int i = 0; i < kLedToggles; ++i) {
        // Nobody notifies this task: each wait is the blink's half period.
        ulTaskNotifyTake(pdTRUE, pdMS_TO_TICKS(kLedPeriodMs));
        toggleLed();
        taskYIELD();
    }
    reset(1);
}
