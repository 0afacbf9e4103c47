// Memory devices drawn by the CPU engines, textures over test pixels and
// pixel readers shared by the drawing-engine tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/raster/cpudrawingengine16bpp.h"
#include "runtime/raster/cpudrawingengine32bpp.h"
#include "runtime/raster/cpudrawingengines.h"
#include "tests/runtime/support/memorydrawingdevice.h"

namespace Oru::Testing {

// A memory device whose own engine is the CPU engine of its depth.
class CpuDevice : public MemoryDrawingDevice
{
public:
    CpuDevice(PixelFormat format, int width, int height, int bytesPerLine = 0)
        : MemoryDrawingDevice(format, width, height, bytesPerLine, registeredCpuEngineFor(format))
    {
    }

    // Registers first: other tests of the program may have unregistered the engines.
    static PlatformInterface::DrawingEngine *registeredCpuEngineFor(PixelFormat format)
    {
        PlatformInterface::registerCpuDrawingEngines();
        return PlatformInterface::cpuFallbackEngineFor(format);
    }

    PlatformInterface::DrawingDevice *operator->() { return &device(); }
    PlatformInterface::DrawingEngine *engine() { return device().drawingEngine; }

    std::uint32_t pixel32(int x, int y) { return read<std::uint32_t>(x, y); }
    std::uint16_t pixel16(int x, int y) { return read<std::uint16_t>(x, y); }

    template <typename T>
    void fill(T value)
    {
        for (int y = 0; y < device().size.height; ++y)
            for (int x = 0; x < device().size.width; ++x)
                std::memcpy(device().bits + y * device().bytesPerLine + x * int(sizeof(T)), &value, sizeof(T));
    }

private:
    template <typename T>
    T read(int x, int y)
    {
        T value;
        std::memcpy(&value, device().bits + y * device().bytesPerLine + x * int(sizeof(T)), sizeof(T));
        return value;
    }
};

// A texture over pixels the test owns.
template <typename T>
PlatformInterface::Texture textureOver(PixelFormat format, const std::vector<T> &pixels, int width, int height,
                                       int bytesPerLine = 0)
{
    PlatformInterface::Texture t;
    t.data = reinterpret_cast<const std::uint8_t *>(pixels.data());
    t.format = format;
    t.width = std::int16_t(width);
    t.height = std::int16_t(height);
    t.bitsPerPixel = std::uint8_t(bitsPerPixel(format));
    t.bytesPerLine = std::int16_t(bytesPerLine ? bytesPerLine : width * int(sizeof(T)));
    return t;
}

// Blends, at full coverage and in source-over mode, pixel 1 of a two-pixel
// texture row holding sourcePixel (pixel 0 is zero) onto device pixel (1, 1).
inline void blendSecondTexturePixelAtOneOne(CpuDevice &device, PixelFormat format, std::uint32_t sourcePixel,
                                            int opacity)
{
    const int bytes = bitsPerPixel(format) / 8;
    std::vector<std::uint32_t> words(2, 0);
    std::memcpy(reinterpret_cast<std::uint8_t *>(words.data()) + bytes, &sourcePixel, std::size_t(bytes));
    device.engine()->blendImage(&device.device(), PlatformInterface::Point(1, 1), textureOver(format, words, 2, 1, 8),
                                PlatformInterface::Rect(1, 0, 1, 0), opacity,
                                PlatformInterface::DrawingEngine::BlendMode_SourceOver);
}

} // namespace Oru::Testing
