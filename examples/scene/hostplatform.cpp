#include "hostplatform.h"

#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/core/application.h"
#include "runtime/raster/cpudrawingengines.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformconfig.h"

namespace SceneExample {

using Oru::PlatformInterface::DrawingDevice;
using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::Size;

HostPlatform &HostPlatform::instance()
{
    static HostPlatform platform;
    return platform;
}

HostPlatform::HostPlatform()
    : m_pixels(static_cast<std::size_t>(Width) * Height, 0xFF000000u),
      m_device(Oru::PixelFormat_RGB32, Size(Width, Height), reinterpret_cast<std::uint8_t *>(m_pixels.data()),
               Width * 4, (Oru::PlatformInterface::registerCpuDrawingEngines(), &m_engine))
{
    m_screen.size = Size(Width, Height);
    m_screen.pixelFormat = Oru::PixelFormat_RGB32;
    m_screen.name = "memory";
}

Oru::Platform::PlatformConfig &HostPlatform::configuration()
{
    static Oru::Platform::PlatformConfig config{8, 16, 0, 1, 0, 0};
    return config;
}

// The text cache's pool comes from the heap; other types keep their own defaults.
Oru::PlatformInterface::MemoryAllocator *
HostPlatform::memoryAllocator(Oru::PlatformInterface::MemoryAllocator::AllocationType type)
{
    static Oru::PlatformInterface::MemoryAllocator heap;
    return type == Oru::PlatformInterface::MemoryAllocator::TextCachePool ? &heap : nullptr;
}

double HostPlatform::rand()
{
    m_randState = m_randState * 1103515245u + 12345u;
    return static_cast<double>((m_randState >> 8) & 0xFFFFFF) / 16777216.0;
}

// Display frame 0 was drawn before the loop started; every later display
// frame runs the engine when its update is due, as the board's loop would.
void HostPlatform::exec()
{
    for (int frame = 0; frame < m_frames; ++frame) {
        const std::uint64_t t = displayFrameTime(frame);
        if (frame > 0 && m_scheduled <= t) {
            m_now = t;
            Oru::PlatformInterface::updateEngine(t);
        }
        m_now = t;
        if (m_onFrame && !m_onFrame(frame))
            return;
    }
}

DrawingDevice *HostPlatform::beginFrame(ItemLayer *, const Rect &, int)
{
    return &m_device;
}

Oru::Platform::FrameStatistics HostPlatform::presentFrame(const Oru::PlatformInterface::Screen *, const Rect &)
{
    ++m_presented;
    return {0, 2147483647};
}

Oru::PlatformInterface::Screen *HostPlatform::availableScreens(unsigned &count)
{
    count = 1;
    return &m_screen;
}

// No layer engine: the background colour is the first thing under the scene.
void HostPlatform::initializeDisplay(const Oru::PlatformInterface::Screen *screen)
{
    const std::uint32_t background = screen->backgroundColor.value | 0xFF000000u;
    for (std::uint32_t &pixel : m_pixels)
        pixel = background;
}

void HostPlatform::consoleWrite(char c)
{
    std::fputc(c, stderr);
}

} // namespace SceneExample

// The port functions the runtime calls.
namespace Oru::Platform {

PlatformContext *getPlatformInstance()
{
    return &SceneExample::HostPlatform::instance();
}

PlatformConfig oruPlatformConfig()
{
    return SceneExample::HostPlatform::configuration();
}

} // namespace Oru::Platform

void *oru_malloc(std::size_t size)
{
    // The word before each block holds its size.
    constexpr std::size_t header = alignof(std::max_align_t) > 8 ? alignof(std::max_align_t) : 8;
    auto *raw = static_cast<unsigned char *>(std::malloc(size + header));
    if (!raw)
        return nullptr;
    const std::uint32_t recorded = static_cast<std::uint32_t>(size);
    std::memcpy(raw + header - sizeof recorded, &recorded, sizeof recorded);
    return raw + header;
}

void oru_free(void *block)
{
    constexpr std::size_t header = alignof(std::max_align_t) > 8 ? alignof(std::max_align_t) : 8;
    if (block)
        std::free(static_cast<unsigned char *>(block) - header);
}
