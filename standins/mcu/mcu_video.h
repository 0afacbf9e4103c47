// The driver library's video path: the video PLL and the clock roots fed
// from it, the DSI host with its D-PHY and pixel (DPI) interface, the
// DSI-to-HDMI bridge's driver, the frame-buffer driver's layer
// configuration, and the system reset request. Every call is recorded
// (McuSim::events and the records of sim.h).
#pragma once

#include <cstdint>

namespace Mcu {

// The PLL runs from the 24 MHz reference:
// output = 24 MHz x (loopDivider + numerator / denominator) / 2^postDivider.
struct VideoPllConfig {
    std::uint32_t loopDivider;
    std::uint32_t numerator;
    std::uint32_t denominator;
    std::uint32_t postDivider;
};
constexpr std::uint32_t kVideoPllReferenceHz = 24000000u;
// Returns the output frequency in Hz.
std::uint32_t video_pll_init(const VideoPllConfig *config);
std::uint32_t video_pll_frequency();

enum ClockRoot : std::uint8_t {
    ClockRootDisplayPixel = 0,
    ClockRootDsiEscape = 1,
    ClockRootDphyReference = 2,
};
// Feeds a root from the video PLL through a divider; returns its frequency
// (0 for divider 0).
std::uint32_t clock_root_from_video_pll(ClockRoot root, std::uint32_t divider);
// Feeds a root from its board default source (the 528 MHz system PLL)
// through a divider.
std::uint32_t clock_root_from_default(ClockRoot root, std::uint32_t divider);

// Brings the DSI host up with `lanes` data lanes and sets the D-PHY PLL to
// the nearest bit clock it can make from the reference clock; returns the
// bit clock reached (0 when the lanes or clocks are unusable).
std::uint32_t dsi_host_start(std::uint32_t lanes, std::uint32_t dphyReferenceHz, std::uint32_t requestedBitClockHz);

enum DsiVideoMode : std::uint8_t { DsiNonBurstSyncPulse = 0, DsiNonBurstSyncEvent = 1, DsiBurst = 2 };
// The DSI pixel interface in the display's own units (pixels and lines); the
// driver converts the horizontal values into byte-clock units.
struct DsiPixelInterface {
    std::uint16_t pixelPayload;
    std::uint8_t colorCodingBits;
    std::uint8_t pixelPacketBits;
    DsiVideoMode videoMode;
    std::uint8_t polarityFlags;
    std::uint16_t hsync, hfp, hbp;
    std::uint16_t vsync, vfp, vbp;
    std::uint16_t lastLine;
};
void dsi_set_pixel_interface(const DsiPixelInterface *config, std::uint32_t dpiClockHz, std::uint32_t bitClockHz);

// The DSI-to-HDMI bridge's driver: a mode, control flags and DSI lanes.
// 0 on success.
struct BridgeMode {
    std::uint16_t width, height;
    std::uint16_t hsync, hfp, hbp;
    std::uint16_t vsync, vfp, vbp;
};
int bridge_init(const BridgeMode *mode, std::uint32_t flags, std::uint32_t lanes);

// The frame-buffer driver's layer configuration.
struct FrameBufferLayerConfig {
    std::uint16_t startX, startY;
    std::uint16_t width, height;
    std::uint16_t strideBytes;
    std::uint8_t pixelFormat; // a hardware format of mcu_display.h
};
// The default configuration: the whole screen at 0, 0 in XRGB8888.
void display_layer_default_config(FrameBufferLayerConfig *config);
void display_layer_apply_config(unsigned layer, const FrameBufferLayerConfig *config);
// Sets the layer's buffer and takes it at the next vertical blank.
void display_layer_set_buffer(unsigned layer, const void *buffer);

// The application interrupt and reset control register. A write with key
// 0x05FA and the reset request bit resets the system: it never returns.
constexpr std::uint32_t kAircrKey = 0x05FA0000u;
constexpr std::uint32_t kAircrKeyMask = 0xFFFF0000u;
constexpr std::uint32_t kAircrPriorityGroupMask = 0x700u;
constexpr std::uint32_t kAircrSystemResetRequest = 4u;
std::uint32_t aircr_read();
void aircr_write(std::uint32_t value);

// The SDRAM word that keeps its value over a system reset.
constexpr std::uintptr_t kBootWordAddress = 0x82600000u;
volatile std::uint32_t *boot_word();

} // namespace Mcu
