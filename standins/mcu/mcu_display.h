// The microcontroller driver library's display controller, as the board
// port calls it: start-up with a timing record, the eight layers' register
// operations, status and interrupt enable. Registers take effect at the next
// vertical blank after a layer's shadow load is armed. README.md has the rules.
#pragma once

#include <cstdint>

namespace Mcu {

// The controller's register block; layer i at base + 0x200 + 64 x i.
constexpr std::uintptr_t kDisplayBase = 0x40808000u;
constexpr unsigned kDisplayStatusOffset = 0x20; // write 1 to clear
constexpr unsigned kDisplayInterruptEnableOffset = 0x24;
constexpr unsigned kLayerBlockOffset = 0x200;
constexpr unsigned kLayerBlockSize = 64;
constexpr unsigned kLayerSize = 0x00;     // width 15..0, height 31..16
constexpr unsigned kLayerPosition = 0x04; // x 15..0, y 31..16 (signed 16-bit each)
constexpr unsigned kLayerStride = 0x08;   // bytes
constexpr unsigned kLayerAddress = 0x0C;  // pointer-wide on the host
constexpr unsigned kLayerControl = 0x10;

constexpr std::uint32_t kStatusVerticalBlank = 4;
constexpr std::uint32_t kControlEnable = 1u << 31;
constexpr std::uint32_t kControlShadowLoad = 1u << 30;
constexpr unsigned kControlFormatShift = 24;    // bits 27..24
constexpr unsigned kControlYuvShift = 14;       // bits 15..14
constexpr std::uint32_t kControlAlphaMask = 3u; // bits 1..0

// Hardware pixel formats.
constexpr std::uint8_t kFormatArgb8888 = 9;
constexpr std::uint8_t kFormatRgb888 = 8;
constexpr std::uint8_t kFormatRgb565 = 4;
constexpr std::uint8_t kFormatArgb4444 = 6;
constexpr std::uint8_t kFormatXrgb8888 = 7; // the fourth byte is ignored

constexpr unsigned kDisplayLayerCount = 8;
// The display controller's interrupt line at the interrupt controller.
constexpr unsigned kDisplayIrq = 54;

struct DisplayTiming {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t hsync, hbp, hfp;
    std::uint16_t vsync, vbp, vfp;
    std::uint32_t pixelClockHz;
    std::uint8_t polarityFlags;
};

// Starts scanning: a vertical blank every 1000/60 ms of virtual time.
void display_init(const DisplayTiming *timing);

void display_layer_set_size(unsigned layer, std::uint16_t width, std::uint16_t height);
void display_layer_set_position(unsigned layer, std::int16_t x, std::int16_t y);
void display_layer_set_stride(unsigned layer, std::uint32_t bytes);
void display_layer_set_address(unsigned layer, const void *buffer);
void display_layer_enable(unsigned layer, bool enable);
void display_layer_set_blend_mode(unsigned layer, std::uint8_t mode);
// Sets the pixel format and clears the YUV field.
void display_layer_set_format(unsigned layer, std::uint8_t format);
// Latches the layer's registers at the next vertical blank.
void display_layer_arm_shadow_load(unsigned layer);
// Whether an armed shadow load still waits for its vertical blank.
bool display_layer_shadow_load_pending(unsigned layer);

// The colour (0xRRGGBB) shown where no layer covers the screen.
void display_set_background(std::uint32_t rgb);

std::uint32_t display_status();
void display_clear_status(std::uint32_t bits);
void display_enable_interrupts(std::uint32_t mask);

} // namespace Mcu
