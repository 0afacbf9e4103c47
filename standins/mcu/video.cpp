// The video PLL, its clock roots, the DSI host and pixel interface, the
// bridge model, the frame-buffer driver's layer configuration and the
// system reset request.
#include <cstdarg>
#include <cstdio>

#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/mcu_video.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/task.h"

namespace {

using namespace Mcu;

// Computes the clock rates the video path would reach and records every setting in one shared
// Video state, which tests read through videoRecord, and as lines in the event trace. The order of
// calls matters: video_pll_init stores the rate that clock_root_from_video_pll divides, and the
// bit clock returned by dsi_host_start is the kind of value dsi_set_pixel_interface converts pixel
// timings with. The layer functions pass their settings on to the display controller's own calls.
// A system reset request goes to the installed handler or ends the scheduler, and the boot word
// outlives resetVideo.
constexpr std::uint32_t kDefaultRootSourceHz = 528000000u;
// The D-PHY PLL: bit clock = reference x multiplier / divider.
constexpr std::uint32_t kDphyMaxDivider = 16, kDphyMinMultiplier = 16, kDphyMaxMultiplier = 255;
constexpr std::uint32_t kDphyMaxBitClockHz = 1500000000u;

struct Video {
    McuSim::VideoRecord record;
    // A status for the next bridge start-up, used once; 0 means it succeeds.
    int failBridge = 0;
    std::uint32_t aircr = 0xFA050000u; // reads back the inverted key
    std::uint32_t bootWord = McuSim::kPowerOnBootWord;
    void (*resetHandler)(std::uint32_t bootWord) = nullptr;
};

Video &video()
{
    static Video v;
    return v;
}

// Declared apart to carry the attribute, which lets the compiler check the arguments against the
// format.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...)
{
    char line[200];
    va_list args;
    va_start(args, format);
    // Lines longer than the buffer are cut, never overrun.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    McuSim::event(line);
}

const char *rootName(ClockRoot root)
{
    switch (root) {
    case ClockRootDisplayPixel:
        return "pixel";
    case ClockRootDsiEscape:
        return "escape";
    case ClockRootDphyReference:
        return "dphy reference";
    }
    return "?";
}

// Rounds down to whole hertz: 528000000 / 7 gives 75428571. A divider of zero gives 0 Hz instead
// of a division fault, and that too is recorded.
std::uint32_t setRoot(ClockRoot root, std::uint64_t sourceHz, std::uint32_t divider, const char *source)
{
    const std::uint32_t hz = divider ? static_cast<std::uint32_t>(sourceHz / divider) : 0;
    // rootHz has an entry for each of the three roots, so the check keeps any other value from
    // writing outside it.
    if (root <= ClockRootDphyReference)
        video().record.rootHz[root] = hz;
    record("clock root %s from %s / %u = %u Hz", rootName(root), source, unsigned(divider), unsigned(hz));
    return hz;
}

} // namespace

namespace Mcu {

std::uint32_t video_pll_init(const VideoPllConfig *config)
{
    // A refused configuration returns 0 and leaves the previous one in the record.
    if (!config || !config->denominator || config->postDivider > 7)
        return 0;
    // 24 MHz x (loop + num / den) / 2^post, in integers.
    const std::uint64_t whole = std::uint64_t(kVideoPllReferenceHz) * config->loopDivider;
    // The products need 64 bits, as 24 MHz times a loop divider above 178 no longer fits 32. With
    // loop 32, fraction 1/2 and post divider 2, this gives 768 + 12 = 780 MHz, shifted right by 2
    // to 195 MHz.
    const std::uint64_t fraction = std::uint64_t(kVideoPllReferenceHz) * config->numerator / config->denominator;
    const auto hz = static_cast<std::uint32_t>((whole + fraction) >> config->postDivider);
    video().record.pll = *config;
    video().record.pllHz = hz;
    record("video pll %u %u %u %u = %u Hz", unsigned(config->loopDivider), unsigned(config->numerator),
           unsigned(config->denominator), unsigned(config->postDivider), unsigned(hz));
    return hz;
}

std::uint32_t video_pll_frequency()
{
    return video().record.pllHz;
}

// Call video_pll_init first: until then the source rate is 0, and so is the result.
std::uint32_t clock_root_from_video_pll(ClockRoot root, std::uint32_t divider)
{
    return setRoot(root, video().record.pllHz, divider, "video pll");
}

std::uint32_t clock_root_from_default(ClockRoot root, std::uint32_t divider)
{
    return setRoot(root, kDefaultRootSourceHz, divider, "default");
}

// Tries every divider and multiplier and keeps the rate nearest to the request, which may lie
// above or below it. Bad lane counts, a zero reference or a request over the limit give 0, but the
// request is still recorded.
std::uint32_t dsi_host_start(std::uint32_t lanes, std::uint32_t dphyReferenceHz, std::uint32_t requestedBitClockHz)
{
    McuSim::VideoRecord &r = video().record;
    r.lanes = lanes;
    r.requestedBitClockHz = requestedBitClockHz;
    std::uint64_t best = 0;
    if (lanes >= 1 && lanes <= 4 && dphyReferenceHz && requestedBitClockHz <= kDphyMaxBitClockHz) {
        std::uint64_t bestError = UINT64_MAX;
        for (std::uint32_t n = 1; n <= kDphyMaxDivider; ++n)
            for (std::uint32_t m = kDphyMinMultiplier; m <= kDphyMaxMultiplier; ++m) {
                const std::uint64_t hz = std::uint64_t(dphyReferenceHz) * m / n;
                const std::uint64_t error = hz > requestedBitClockHz ? hz - requestedBitClockHz
                                                                     : requestedBitClockHz - hz;
                // The strict comparison keeps the first of equal matches, the one with the
                // smallest divider. For 100 MHz from a 24 MHz reference that is 24 x 25 / 6, and
                // the equal 24 x 50 / 12 does not replace it. Rates over the limit are skipped
                // even if they are nearer.
                if (hz <= kDphyMaxBitClockHz && error < bestError) {
                    bestError = error;
                    best = hz;
                }
            }
    }
    r.bitClockHz = static_cast<std::uint32_t>(best);
    record("dsi host %u lanes, bit clock %u Hz requested, %u Hz reached", unsigned(lanes),
           unsigned(requestedBitClockHz), unsigned(r.bitClockHz));
    return r.bitClockHz;
}

// A null configuration or a zero pixel clock is ignored, the latter because it is the divisor
// below.
void dsi_set_pixel_interface(const DsiPixelInterface *config, std::uint32_t dpiClockHz, std::uint32_t bitClockHz)
{
    if (!config || !dpiClockHz)
        return;
    McuSim::VideoRecord &r = video().record;
    r.pixelInterface = *config;
    r.dpiClockHz = dpiClockHz;
    // Pixels to byte-clock cycles: one byte clock is 8 bits of a lane.
    const auto bytes = [&](std::uint32_t pixels) {
        // At a bit clock of 800 MHz a byte clock is 100 MHz, so 10 pixels at 50 MHz take 20
        // cycles. The product is formed in 64 bits and the result rounds down.
        return static_cast<std::uint32_t>(std::uint64_t(pixels) * (bitClockHz / 8) / dpiClockHz);
    };
    r.hsyncBytes = bytes(config->hsync);
    r.hfpBytes = bytes(config->hfp);
    r.hbpBytes = bytes(config->hbp);
    record("dsi pixel interface payload %u, %u/%u bit, mode %u, polarity %u, h %u %u %u, v %u %u %u, last line %u",
           unsigned(config->pixelPayload), unsigned(config->colorCodingBits), unsigned(config->pixelPacketBits),
           unsigned(config->videoMode), unsigned(config->polarityFlags), unsigned(config->hsync), unsigned(config->hfp),
           unsigned(config->hbp), unsigned(config->vsync), unsigned(config->vfp), unsigned(config->vbp),
           unsigned(config->lastLine));
}

int bridge_init(const BridgeMode *mode, std::uint32_t flags, std::uint32_t lanes)
{
    if (!mode)
        return 1;
    McuSim::VideoRecord &r = video().record;
    // The arguments are recorded before the failure check, so a test can see what a failed
    // start-up was given.
    r.bridgeMode = *mode;
    r.bridgeFlags = flags;
    r.bridgeLanes = lanes;
    record("bridge %ux%u h %u %u %u v %u %u %u flags %u lanes %u", unsigned(mode->width), unsigned(mode->height),
           unsigned(mode->hsync), unsigned(mode->hfp), unsigned(mode->hbp), unsigned(mode->vsync), unsigned(mode->vfp),
           unsigned(mode->vbp), unsigned(flags), unsigned(lanes));
    if (const int status = video().failBridge) {
        // Cleared before returning, so a retry succeeds.
        video().failBridge = 0;
        return status;
    }
    r.bridgeUp = true;
    return 0;
}

void display_layer_default_config(FrameBufferLayerConfig *config)
{
    if (!config)
        return;
    // Takes the display's current size, so the default layer covers the whole screen; the stride
    // is four bytes for each XRGB8888 pixel.
    const auto width = static_cast<std::uint16_t>(McuSim::displayWidth());
    *config = FrameBufferLayerConfig{0,
                                     0,
                                     width,
                                     static_cast<std::uint16_t>(McuSim::displayHeight()),
                                     static_cast<std::uint16_t>(width * 4u),
                                     kFormatXrgb8888};
}

void display_layer_apply_config(unsigned layer, const FrameBufferLayerConfig *config)
{
    // An unknown layer or a null configuration changes nothing and leaves no line in the trace.
    if (!config || layer >= kDisplayLayerCount)
        return;
    display_layer_set_position(layer, static_cast<std::int16_t>(config->startX),
                               static_cast<std::int16_t>(config->startY));
    display_layer_set_size(layer, config->width, config->height);
    display_layer_set_stride(layer, config->strideBytes);
    display_layer_set_format(layer, config->pixelFormat);
    record("layer %u config %u,%u %ux%u stride %u format %u", layer, unsigned(config->startX), unsigned(config->startY),
           unsigned(config->width), unsigned(config->height), unsigned(config->strideBytes),
           unsigned(config->pixelFormat));
}

void display_layer_set_buffer(unsigned layer, const void *buffer)
{
    // The address is set before the load is armed, so that the load takes in the new buffer.
    display_layer_set_address(layer, buffer);
    display_layer_arm_shadow_load(layer);
}

std::uint32_t aircr_read()
{
    return video().aircr;
}

void aircr_write(std::uint32_t value)
{
    Video &v = video();
    // A write without the key has no effect at all, not even a reset request.
    if ((value & kAircrKeyMask) != kAircrKey) {
        record("aircr write 0x%08x ignored: wrong key", unsigned(value));
        return;
    }
    // Only the priority group is stored. The upper half keeps its read-back value, so code that
    // reads, changes and writes the register must put in the key itself.
    v.aircr = (v.aircr & ~kAircrPriorityGroupMask) | (value & kAircrPriorityGroupMask);
    if (!(value & kAircrSystemResetRequest))
        return;
    record("system reset (aircr 0x%08x, boot word %u)", unsigned(value), unsigned(v.bootWord));
    // The handler may leave for good; the reset is counted and the scheduler ended only if it
    // returns.
    if (v.resetHandler)
        v.resetHandler(v.bootWord);
    // Without a handler the run ends here (in-process tests read the word).
    v.record.resets++;
    vTaskEndScheduler();
}

// Points into the static state, so the address stays good across resetVideo, which assigns in
// place. It is the same word that setBootWord and bootWord use.
volatile std::uint32_t *boot_word()
{
    return &video().bootWord;
}

namespace Detail {

void resetVideo()
{
    Video &v = video();
    // The boot word lives in SDRAM: a board reset keeps it.
    const std::uint32_t word = v.bootWord;
    auto *handler = v.resetHandler;
    // Clears the record, a pending bridge failure and the priority group; the word and the handler
    // are put back afterwards.
    v = Video{};
    v.bootWord = word;
    v.resetHandler = handler;
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

const VideoRecord &videoRecord()
{
    return video().record;
}

// Passing 0 cancels a failure that has not happened yet.
void failBridgeInit(int status)
{
    video().failBridge = status;
}

void setBootWord(std::uint32_t word)
{
    video().bootWord = word;
}

std::uint32_t bootWord()
{
    return video().bootWord;
}

// Stays installed across board resets until replaced; a null pointer removes it.
void setSystemResetHandler(void (*handler)(std::uint32_t bootWord))
{
    video().resetHandler = handler;
}

} // namespace McuSim
