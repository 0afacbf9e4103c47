// The display controller: shadow registers written by the driver calls, an
// active copy latched at vertical blank, and the composed frame.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace {

using namespace Mcu;

// 256 words. The last layer's control register, at 0x200 + 7 x 64 + 0x10 = 0x3D0, still fits.
constexpr unsigned kRegisterWords = 0x400 / 4;

struct Display {
    // Pointer-wide entries let the address register hold a host pointer, while byte offset / 4
    // stays the index.
    std::uintptr_t registers[kRegisterWords] = {};
    // Size, position, stride, address and control, indexed by register offset / 4. Only
    // verticalBlank fills them, so setter calls between blanks cannot alter what compose reads.
    std::uintptr_t active[kDisplayLayerCount][5] = {};
    bool started = false;
    DisplayTiming timing{};
    std::uint32_t background = 0;
    int width = 0;
    int height = 0;
    std::uint64_t blank = 0; // the next blank's number
    std::uint64_t timer = 0;
    std::vector<std::uint8_t> frame;
    bool layerShown = false; // in the last composed frame
    McuSim::FrameHook hook;
    // The whole board's trace lives here, so resetting the display empties it.
    std::vector<std::string> events;
};

Display &display()
{
    static Display d;
    return d;
}

// Takes a byte offset and does not check it; callers keep it below 0x400.
std::uintptr_t &reg(unsigned offset)
{
    return display().registers[offset / 4];
}
std::uintptr_t &layerReg(unsigned layer, unsigned offset)
{
    // Layer 2's control register is at 0x200 + 64 x 2 + 0x10 = 0x290, which is word 164.
    return reg(kLayerBlockOffset + kLayerBlockSize * layer + offset);
}

bool validLayer(unsigned layer)
{
    return layer < kDisplayLayerCount;
}

std::uint64_t blankTimeUs(std::uint64_t n)
{
    // Multiplying the blank's number before dividing keeps the rounding from adding up: blanks 1,
    // 2 and 3 fall at 16666, 33333 and 50000 us.
    return n * 50000u / 3u;
} // n x 1000/60 ms

struct Rgba {
    std::uint32_t r, g, b, a;
};

inline Rgba readPixel(const std::uint8_t *p, std::uint8_t format)
{
    switch (format) {
    case kFormatArgb8888: {
        std::uint32_t v;
        // memcpy because a frame buffer row need not be aligned for a 32-bit read.
        std::memcpy(&v, p, 4);
        return {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24};
    }
    case kFormatXrgb8888:
    case kFormatRgb888:
        // Both formats store blue, green, red in that order, so they differ only in the step
        // between pixels; alpha is forced to opaque.
        return {p[2], p[1], p[0], 255};
    case kFormatRgb565: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        const std::uint32_t r = v >> 11u, g = (v >> 5u) & 63u, b = v & 31u;
        // Repeating the top bits in the low ones stretches the range fully: red 31 gives 248 | 7 =
        // 255, where a plain shift would stop at 248.
        return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
    }
    case kFormatArgb4444: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        const std::uint32_t w = v;
        // 15 x 17 = 255, so a 4-bit channel maps evenly onto 0 to 255.
        return {((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17, (w >> 12) * 17};
    }
    default:
        return {0, 0, 0, 0};
    }
}

unsigned bytesPerPixel(std::uint8_t format)
{
    switch (format) {
    case kFormatArgb8888:
    case kFormatXrgb8888:
        return 4;
    case kFormatRgb888:
        return 3;
    case kFormatRgb565:
    case kFormatArgb4444:
        return 2;
    default:
        // Zero marks an unknown format, which makes compose skip the layer.
        return 0;
    }
}

std::uint32_t mix(std::uint32_t s, std::uint32_t d, std::uint32_t a)
{
    // Adding 127 rounds to nearest: s = 200, d = 100, a = 127 gives 38200 / 255 = 149.8, returned
    // as 150 rather than 149.
    return (s * a + d * (255 - a) + 127) / 255;
}

// Paints the background, then the active layers from 0 upwards, so a higher layer covers or blends
// over a lower one. The result is tightly packed, three bytes per pixel in the order red, green,
// blue.
void compose(Display &d)
{
    d.frame.resize(std::size_t(d.width) * d.height * 3);
    for (std::size_t i = 0; i < d.frame.size(); i += 3) {
        d.frame[i] = static_cast<std::uint8_t>(d.background >> 16);
        d.frame[i + 1] = static_cast<std::uint8_t>(d.background >> 8);
        d.frame[i + 2] = static_cast<std::uint8_t>(d.background);
    }
    d.layerShown = false;
    for (unsigned layer = 0; layer < kDisplayLayerCount; ++layer) {
        const std::uintptr_t *a = d.active[layer];
        const std::uint32_t control = static_cast<std::uint32_t>(a[kLayerControl / 4]);
        if (!(control & kControlEnable))
            continue;
        const std::uint8_t format = (control >> kControlFormatShift) & 15;
        const unsigned bpp = bytesPerPixel(format);
        const auto *base = reinterpret_cast<const std::uint8_t *>(a[kLayerAddress / 4]);
        if (!bpp || !base)
            continue;
        // Set for an enabled layer with a known format and an address, even if its position puts
        // it wholly off the screen.
        d.layerShown = true;
        const std::uint32_t size = static_cast<std::uint32_t>(a[kLayerSize / 4]);
        const std::uint32_t position = static_cast<std::uint32_t>(a[kLayerPosition / 4]);
        const int w = static_cast<int>(size & 0xFFFF), h = static_cast<int>(size >> 16);
        // The casts restore the sign: a stored x of 0xFFFC becomes -4, and the layer's first four
        // columns fall off the left edge.
        const int x0 = static_cast<std::int16_t>(position & 0xFFFF), y0 = static_cast<std::int16_t>(position >> 16);
        const std::size_t stride = static_cast<std::uint32_t>(a[kLayerStride / 4]);
        // Every row is read, visible or not, as scanning hardware would.
        for (int row = 0; row < h; ++row) {
            const std::uint8_t *line = base + row * stride;
            const int y = y0 + row;
            const bool rowVisible = y >= 0 && y < d.height;
            // Null for a row off the screen; the visibility test below must come before any use of
            // it.
            std::uint8_t *outRow = rowVisible ? &d.frame[std::size_t(y) * d.width * 3] : nullptr;
            for (int column = 0; column < w; ++column) {
                // Read before clipping, so the buffer must stay readable over its full width and
                // height at each blank while the layer is active, including parts that are not
                // shown.
                const Rgba p = readPixel(line + column * bpp, format);
                const int x = x0 + column;
                if (!rowVisible || x < 0 || x >= d.width || p.a == 0)
                    continue;
                std::uint8_t *out = outRow + std::size_t(x) * 3;
                // Gives what mix would give at alpha 255, without the division.
                if (p.a == 255) {
                    out[0] = static_cast<std::uint8_t>(p.r);
                    out[1] = static_cast<std::uint8_t>(p.g);
                    out[2] = static_cast<std::uint8_t>(p.b);
                    continue;
                }
                out[0] = static_cast<std::uint8_t>(mix(p.r, out[0], p.a));
                out[1] = static_cast<std::uint8_t>(mix(p.g, out[1], p.a));
                out[2] = static_cast<std::uint8_t>(mix(p.b, out[2], p.a));
            }
        }
    }
}

// Declared early because the blank handler schedules its own successor.
void scheduleBlank(Display &d);

// Latches armed layers, composes the frame, shows it to the hook, sets the status bit, schedules
// the next blank and raises the interrupt last. A handler run by that interrupt therefore sees the
// finished frame, the status bit and no load pending from before this blank.
void verticalBlank()
{
    Display &d = display();
    for (unsigned layer = 0; layer < kDisplayLayerCount; ++layer) {
        std::uintptr_t &control = layerReg(layer, kLayerControl);
        // A layer that is not armed keeps its previous active registers and goes on showing them.
        if (!(control & kControlShadowLoad))
            continue;
        // Cleared before the copy, so the bit ends the pending state and never reaches the active
        // control word.
        control &= ~std::uintptr_t(kControlShadowLoad);
        for (unsigned i = 0; i < 5; ++i)
            d.active[layer][i] = layerReg(layer, i * 4);
    }
    compose(d);
    // The hook gets this blank's number, while verticalBlankCount() already gives the next one.
    const std::uint64_t blank = d.blank++;
    if (d.hook)
        d.hook(blank, d.frame.data(), d.width, d.height);
    // Set even with the interrupt disabled, so polling works; it stays set until
    // display_clear_status removes it.
    reg(kDisplayStatusOffset) |= kStatusVerticalBlank;
    scheduleBlank(d);
    if (reg(kDisplayInterruptEnableOffset) & kStatusVerticalBlank)
        Detail::raiseIrq(kDisplayIrq);
}

void scheduleBlank(Display &d)
{
    // The time is computed from the blank's number, not from the current time, so a late blank
    // does not delay those after it. Adding 16 turns the interrupt line into a Cortex-M exception
    // number: 54 becomes 70.
    d.timer = RtosSim::addTimedInterrupt(blankTimeUs(d.blank), 16 + int(kDisplayIrq), verticalBlank);
}

} // namespace

namespace Mcu {

void display_init(const DisplayTiming *timing)
{
    Display &d = display();
    // A second start is ignored and keeps the first timing until a reset.
    if (!timing || d.started)
        return;
    d.started = true;
    d.timing = *timing;
    d.width = timing->width;
    d.height = timing->height;
    d.frame.assign(std::size_t(d.width) * d.height * 3, 0);
    // The first blank at or after now.
    const std::uint64_t now = RtosSim::nowUs();
    d.blank = now * 3 / 50000;
    // The estimate above rounds down, so step up to the first blank that is not in the past. At
    // 20000 us it gives blank 1, due at 16666 us, and the loop moves on to blank 2 at 33333 us.
    while (blankTimeUs(d.blank) < now)
        ++d.blank;
    scheduleBlank(d);
}

void display_layer_set_size(unsigned layer, std::uint16_t width, std::uint16_t height)
{
    if (validLayer(layer))
        layerReg(layer, kLayerSize) = std::uint32_t(height) << 16 | width;
}

void display_layer_set_position(unsigned layer, std::int16_t x, std::int16_t y)
{
    // Going through uint16_t stops a negative x from spreading its sign bits over y: x = -4, y =
    // 10 is stored as 0x000AFFFC.
    if (validLayer(layer))
        layerReg(layer, kLayerPosition) = std::uint32_t(std::uint16_t(y)) << 16 | std::uint16_t(x);
}

void display_layer_set_stride(unsigned layer, std::uint32_t bytes)
{
    if (validLayer(layer))
        layerReg(layer, kLayerStride) = bytes;
}

void display_layer_set_address(unsigned layer, const void *buffer)
{
    if (validLayer(layer))
        layerReg(layer, kLayerAddress) = reinterpret_cast<std::uintptr_t>(buffer);
}

void display_layer_enable(unsigned layer, bool enable)
{
    if (!validLayer(layer))
        return;
    std::uintptr_t &c = layerReg(layer, kLayerControl);
    c = enable ? (c | kControlEnable) : (c & ~std::uintptr_t(kControlEnable));
}

void display_layer_set_blend_mode(unsigned layer, std::uint8_t mode)
{
    if (!validLayer(layer))
        return;
    std::uintptr_t &c = layerReg(layer, kLayerControl);
    c = (c & ~std::uintptr_t(kControlAlphaMask)) | (mode & kControlAlphaMask);
}

void display_layer_set_format(unsigned layer, std::uint8_t format)
{
    if (!validLayer(layer))
        return;
    std::uintptr_t &c = layerReg(layer, kLayerControl);
    // The old format must go first, since OR alone would mix the two: 9 | 4 = 13, which is not a
    // known format.
    c &= ~(std::uintptr_t(15) << kControlFormatShift | std::uintptr_t(3) << kControlYuvShift);
    c |= std::uintptr_t(format & 15) << kControlFormatShift;
}

// Call this after a group of setters so that the group lands in one frame. The registers are
// copied at the blank, not here, so a setter called between the two is latched as well.
void display_layer_arm_shadow_load(unsigned layer)
{
    if (validLayer(layer))
        layerReg(layer, kLayerControl) |= kControlShadowLoad;
}

bool display_layer_shadow_load_pending(unsigned layer)
{
    return validLayer(layer) && (layerReg(layer, kLayerControl) & kControlShadowLoad);
}

void display_set_background(std::uint32_t rgb)
{
    // Has no shadow copy: the next composed frame uses it without any layer being armed.
    display().background = rgb & 0xFFFFFFu;
}

std::uint32_t display_status()
{
    return static_cast<std::uint32_t>(reg(kDisplayStatusOffset));
}

void display_clear_status(std::uint32_t bits)
{
    reg(kDisplayStatusOffset) &= ~std::uintptr_t(bits);
}

void display_enable_interrupts(std::uint32_t mask)
{
    // Replaces the whole mask, so bits left out are disabled.
    reg(kDisplayInterruptEnableOffset) = mask;
}

namespace Detail {

void resetDisplay()
{
    Display &d = display();
    // Rebuilt in place, so the object keeps its address while its registers, frame, hook and trace
    // start over.
    d.~Display();
    new (&d) Display();
}

std::size_t recordCount()
{
    return display().events.size();
}

// Needs at least one event. The reference lasts only until the next event, which may move the
// vector's storage.
std::string &lastRecord()
{
    return display().events.back();
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

void reset()
{
    Mcu::Detail::resetDisplay();
    Mcu::Detail::resetIrqs();
    Mcu::Detail::resetDsi();
    Mcu::Detail::resetBoard();
    Mcu::Detail::resetVideo();
}

const Mcu::DisplayTiming &displayTiming()
{
    return display().timing;
}

std::uintptr_t displayRegister(unsigned offset)
{
    // Rounds down to the word, so 0x212 reads 0x210; an offset past the block gives 0.
    return offset < 0x400 ? reg(offset & ~3u) : 0;
}

std::uintptr_t activeLayerRegister(unsigned layer, unsigned offset)
{
    return layer < kDisplayLayerCount && offset <= kLayerControl ? display().active[layer][offset / 4] : 0;
}

std::uint64_t verticalBlankTime(std::uint64_t blank)
{
    return blankTimeUs(blank);
}
// The number of the next blank, not a count since start-up: a display started at 20000 us reports
// 2 before its first blank.
std::uint64_t verticalBlankCount()
{
    return display().blank;
}
int displayWidth()
{
    return display().width;
}
int displayHeight()
{
    return display().height;
}

void setFrameHook(FrameHook hook)
{
    display().hook = std::move(hook);
}
// The next blank overwrites this buffer, so copy it to keep a frame.
const std::vector<std::uint8_t> &lastFrame()
{
    return display().frame;
}
bool lastFrameShowsLayer()
{
    return display().layerShown;
}

const std::vector<std::string> &events()
{
    return display().events;
}

void event(const std::string &text)
{
    const std::uint64_t us = RtosSim::nowUs();
    char stamp[48];
    // The fraction is padded to three digits: 16005 us becomes "16.005 ms".
    std::snprintf(stamp, sizeof stamp, "%llu.%03llu ms ", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
    display().events.push_back(stamp + text);
}

} // namespace McuSim
