// Application #2 ("LedToggle"): a picture on the display controller's
// layer 0 without the runtime or the GPU, the LED blinking for ten seconds,
// then a reset into application #1.
#pragma once

#include <cstdint>

namespace AppSwitch {

// The board LED: GPIO at 0x40C64000 (port 1), pin 3.
constexpr unsigned kLedPort = 1;
constexpr unsigned kLedPin = 3;

constexpr int kLedToggles = 20;
constexpr std::uint32_t kLedPeriodMs = 500;

// Layer 0's description for the frame-buffer driver.
struct FrameBufferInfo {
    std::uint16_t startX, startY;
    std::uint16_t width, height;
    std::uint16_t strideBytes;
    std::uint8_t pixelFormat;
};
extern FrameBufferInfo fbInfo;

// The frame buffer's size: the whole 720 x 480 screen of this image.
constexpr int kFrameBufferWidth = 720;
constexpr int kFrameBufferHeight = 480;

// Where the picture's top left corner goes on a layer of width x height.
constexpr int pictureOffset(int width, int height)
{
    return (width - 200) / 2 + width * ((height - 200) / 2);
}

} // namespace AppSwitch

extern "C" void App2_thread(void *argument);
