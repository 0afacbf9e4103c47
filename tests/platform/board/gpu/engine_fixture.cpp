/*
 * Supplies the runtime with a platform context of its own and gives the GPU engine's tests their
 * surfaces, textures, pixel comparison and per-test set-up. SetUp starts the GPU over the
 * fixture's arena and resets the shared state; a test then fills surfaces and textures from seeds,
 * draws, and reads the bytes back through pixel or compare. Drawing is queued, so the GPU has to
 * finish before bytes are read or freed: the destructors see to the freeing, the test to the
 * reading. The render target is one global pointer, vexaBufferRt, set by bind and cleared by the
 * Surface destructor and the fixture.
 */
#include "tests/platform/board/gpu/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board/board_allocators.h"
#include "platform/board/memory_map.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/platforminterface/platformcontext.h"
#include "standins/gpu/sim.h"
#include "standins/rtos/sim.h"

namespace Oru::Platform {

namespace {

class EnginePlatform final : public PlatformContext
{
public:
    void exec() override { std::abort(); }
    double rand() override { return 0; }
    std::uint64_t update() override { return ~std::uint64_t(0); }
    void initializeHardware() override {}
    void initializePlatform() override {}
    // Nothing in this class advances the clock: it returns what a test last wrote to the shared
    // state, 0 after SetUp.
    std::uint64_t currentTimestamp() override { return GpuEngineTest::platformState().now; }
    void scheduleEngineUpdate(std::uint64_t) override {}
    PlatformInterface::DrawingDevice *beginFrame(ItemLayer *, const PlatformInterface::Rect &, int) override
    {
        return nullptr;
    }
    void endFrame(ItemLayer *) override {}
    FrameStatistics presentFrame(const PlatformInterface::Screen *, const PlatformInterface::Rect &) override
    {
        return {0, 0x7FFFFFFF};
    }
    PlatformInterface::Screen *availableScreens(unsigned &count) override
    {
        count = 0;
        return nullptr;
    }
    void initializeDisplay(const PlatformInterface::Screen *) override {}
    int frameBufferingType(ItemLayer *) override { return DoubleBuffering; }
    PlatformInterface::LayerEngine *layerEngine() override { return nullptr; }
    void waitUntilAsyncReadFinished(const void *begin, const void *end) override
    {
        // The start is logged relative to the region, so expected lines do not depend on where it
        // lies in memory: 64 bytes read from 32 bytes into the region give "wait 32 64".
        const auto *region = MemoryMap::preprocessCacheRegion().begin;
        const auto *b = static_cast<const unsigned char *>(begin);
        char line[64];
        std::snprintf(line, sizeof line, "wait %ld %ld", long(b - region),
                      long(static_cast<const unsigned char *>(end) - b));
        GpuEngineTest::platformState().waits.push_back(line);
        // Finishes all GPU work, not just commands touching this range; the range matters only to
        // the log line.
        Private::Vexa::finish();
    }
    void flushCachesForAsyncRead(const void *, unsigned) override {}
    PlatformInterface::MemoryAllocator *
    memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type) override
    {
        return boardMemoryAllocator(type);
    }
    void consoleWrite(char c) override
    {
        // Echoed to stderr as well as kept, because EXPECT_DEATH matches against the child
        // process's stderr and the kept string is lost with that process.
        GpuEngineTest::platformState().console += c;
        std::fputc(c, stderr);
    }
};

} // namespace

PlatformConfig oruPlatformConfig()
{
    return {8, 16, 0x40000, 1, 1, 0};
}

PlatformContext *getPlatformInstance()
{
    static EnginePlatform platform;
    return &platform;
}

} // namespace Oru::Platform

namespace GpuEngineTest {

using namespace Oru;
using namespace Oru::PlatformInterface;

EnginePlatformState &platformState()
{
    // One instance for the whole process. SetUp assigns a fresh value into it, so references stay
    // valid but their contents are reset.
    static EnginePlatformState state;
    return state;
}

namespace {

// A congruential step modulo 2^32. Its low bits repeat quickly (the lowest just alternates), so
// the low 8 are dropped and callers get 24 bits. The caller's variable carries the state: equal
// seeds give equal sequences.
std::uint32_t nextRandom(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int strideOf(PixelFormat format, int width)
{
    // Rounds the row up to whole bytes and adds 4 of padding: 48 pixels of RGB565 take 96 + 4 =
    // 100. An engine that takes width times pixel size for the stride therefore lands on the wrong
    // bytes from the second row on.
    return (width * bitsPerPixel(format) + 7) / 8 + 4;
}

} // namespace

// Members are built in declaration order, so bytes is allocated before device takes its address.
// Both device and descriptor keep that pointer: bytes must not be resized afterwards.
Surface::Surface(PixelFormat format, int width, int height, DrawingEngine *engine)
    : bytes(std::size_t(strideOf(format, width)) * height),
      device(format, Size(std::int16_t(width), std::int16_t(height)), bytes.data(), strideOf(format, width), engine)
{
    descriptor.width = width;
    descriptor.height = height;
    descriptor.stride = strideOf(format, width);
    descriptor.format = Oru::Platform::Private::vexaFormatFor(format);
    descriptor.memory = bytes.data();
    descriptor.address = reinterpret_cast<std::uintptr_t>(bytes.data());
}

Surface::~Surface()
{
    Oru::Platform::Private::Vexa::finish();
    // Cleared only when it is this surface's descriptor, so another surface bound since then stays
    // the target.
    if (Oru::Platform::Private::vexaBufferRt == &descriptor)
        Oru::Platform::Private::vexaBufferRt = nullptr;
}

TextureImage::~TextureImage()
{
    Oru::Platform::Private::Vexa::finish();
}

// Widens each field by repeating its top bits, so zero stays 0 and full scale becomes 255 in every
// 16-bit format. Coordinates are not checked against the size.
std::uint32_t Surface::pixel(int x, int y) const
{
    const std::uint8_t *p = bytes.data() + y * device.bytesPerLine;
    switch (device.bitsPerPixel()) {
    case 32: {
        std::uint32_t v;
        std::memcpy(&v, p + x * 4, 4);
        // The top byte of RGB32 carries no alpha; forcing it to 0xFF keeps compare from counting
        // it as a difference.
        return device.format == PixelFormat_RGB32 ? (v | 0xFF000000u) : v;
    }
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, p + x * 2, 2);
        if (device.format == PixelFormat_RGB565) {
            // A 5-bit 16 becomes 16 << 3 | 16 >> 2 = 132, and 31 becomes 255.
            const std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        const std::uint32_t a = v >> 12, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
        return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | b * 17;
    }
    default:
        // Other depths are read as one byte per pixel, which ends up in the lowest channel with
        // the rest 0.
        return p[x];
    }
}

// Takes one random value per pixel, row by row, from its own copy of the seed: two surfaces of
// equal format and size get identical bytes. The row padding is left alone.
void fillOpaqueNoise(Surface &surface, std::uint32_t seed)
{
    for (int y = 0; y < surface.device.size.height; ++y)
        for (int x = 0; x < surface.device.size.width; ++x) {
            const std::uint32_t r = nextRandom(seed);
            std::uint8_t *p = surface.bytes.data() + y * surface.device.bytesPerLine;
            switch (surface.device.bitsPerPixel()) {
            case 32: {
                const std::uint32_t v = 0xFF000000u | (r & 0xFFFFFFu);
                std::memcpy(p + x * 4, &v, 4);
                break;
            }
            case 16: {
                std::uint16_t v = static_cast<std::uint16_t>(r);
                // Sets the alpha nibble to 15; RGB565 has no alpha, so all its 16 bits stay
                // random.
                if (surface.device.format != PixelFormat_RGB565)
                    v |= 0xF000;
                std::memcpy(p + x * 2, &v, 2);
                break;
            }
            default:
                p[x] = static_cast<std::uint8_t>(r);
            }
        }
}

TextureImage::TextureImage(PixelFormat format, int width, int height, std::uint32_t seed, bool halfTransparent)
{
    const int stride = (width * bitsPerPixel(format) + 7) / 8;
    // Rows are packed without padding, unlike a Surface's. The zero fill is needed by Alpha1,
    // whose bits are only ever set, never cleared.
    bytes.assign(std::size_t(stride) * height + 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = nextRandom(seed);
            std::uint8_t *p = bytes.data() + y * stride;
            std::uint32_t a = halfTransparent ? (r >> 16) & 0xFF : 0xFF;
            // Truncating division keeps a premultiplied channel at or below its alpha: 200 at
            // alpha 128 gives 25600 / 255 = 100.
            const auto scale = [&](std::uint32_t c, bool premultiplied) { return premultiplied ? c * a / 255 : c; };
            switch (format) {
            case PixelFormat_ARGB32:
            case PixelFormat_ARGB32_Premultiplied:
            case PixelFormat_RGB32: {
                const bool pm = format == PixelFormat_ARGB32_Premultiplied;
                if (format == PixelFormat_RGB32)
                    a = 0xFF;
                // Alpha, red and green use up the 24 bits of the first draw, so blue takes a
                // second one.
                const std::uint32_t v = a << 24 | scale(r & 0xFF, pm) << 16 | scale((r >> 8) & 0xFF, pm) << 8 |
                                        scale((nextRandom(seed)) & 0xFF, pm);
                std::memcpy(p + x * 4, &v, 4);
                break;
            }
            case PixelFormat_RGB565: {
                const auto v = static_cast<std::uint16_t>(r);
                std::memcpy(p + x * 2, &v, 2);
                break;
            }
            case PixelFormat_ARGB4444:
            case PixelFormat_ARGB4444_Premultiplied: {
                // Colours are scaled by the reduced alpha nibble, not the 8-bit alpha, so none
                // exceeds it: alpha 0x80 gives 8, and a colour nibble of 10 becomes 80 / 15 = 5.
                const std::uint32_t an = a >> 4;
                const bool pm = format == PixelFormat_ARGB4444_Premultiplied;
                const auto nib = [&](std::uint32_t c) { return pm ? (c & 15) * an / 15 : c & 15; };
                const auto v = static_cast<std::uint16_t>(an << 12 | nib(r) << 8 | nib(r >> 4) << 4 | nib(r >> 8));
                std::memcpy(p + x * 2, &v, 2);
                break;
            }
            case PixelFormat_Alpha8:
                p[x] = static_cast<std::uint8_t>(r);
                break;
            case PixelFormat_Alpha1:
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (r & 1)
                    p[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                break;
            default: {
                const int bytesPerPixel = bitsPerPixel(format) / 8;
                for (int i = 0; i < bytesPerPixel; ++i)
                    p[x * bytesPerPixel + i] = static_cast<std::uint8_t>(r >> (i * 8));
            }
            }
        }
    texture.data = bytes.data();
    texture.format = format;
    texture.width = static_cast<std::int16_t>(width);
    texture.height = static_cast<std::int16_t>(height);
    texture.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel(format));
    // The field has 16 bits, which limits a 32-bit texture to 8191 pixels across.
    texture.bytesPerLine = static_cast<std::int16_t>(stride);
}

// Compares widened values, alpha included, over the size of a, so b must be at least as large. A
// pixel counts once, by its worst channel: 0xFF102030 against 0xFF142030 differs by 4, which is
// over a tolerance of 3 but not of 4.
Difference compare(const Surface &a, const Surface &b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.device.size.height; ++y)
        for (int x = 0; x < a.device.size.width; ++x) {
            const std::uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
            d.largest = std::max(d.largest, worst);
            if (worst > tolerance)
                ++d.pixelsOver;
        }
    return d;
}

void EngineFixture::SetUp()
{
    RtosSim::reset();
    arena.assign(2 * 1024 * 1024 / 8, 0);
    // A failed assertion here makes GoogleTest skip the test body, though TearDown still runs.
    ASSERT_EQ(vexa_init(arena.data(), 2 * 1024 * 1024), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NONE);
    // Cleared after the initialisation, so the log a test searches starts with its own commands.
    VexaSim::clearLog();
    Oru::Platform::Private::resetVexaErrorLog();
    Oru::Platform::Private::vexaRotationCache().clear();
    Oru::Platform::Private::vexaBufferRt = nullptr;
    platformState() = EnginePlatformState{};
}

void EngineFixture::TearDown()
{
    // Queued work is finished before the cache and the GPU go away. The arena is a member and
    // outlives vexa_deinit.
    Oru::Platform::Private::Vexa::finish();
    Oru::Platform::Private::vexaRotationCache().clear();
    Oru::Platform::Private::vexaBufferRt = nullptr;
    vexa_deinit();
    RtosSim::reset();
}

// Searches the joined log, so a fragment may span several entries if it contains their newlines.
bool EngineFixture::logHas(const std::string &fragment) const
{
    return logText().find(fragment) != std::string::npos;
}

std::string EngineFixture::logText() const
{
    std::string text;
    for (const std::string &line : VexaSim::log())
        text += line + "\n";
    return text;
}

} // namespace GpuEngineTest
