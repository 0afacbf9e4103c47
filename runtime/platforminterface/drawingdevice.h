// The surface one beginFrame hands out (also built by the runtime over item
// buffers): pixel format, size, bits, stride and the engines that draw into it.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/size.h"

namespace Oru::PlatformInterface {

class DrawingEngine;

// A byte and, for formats below 8 bits per pixel, the bit within it.
struct PixelDataPointer {
    std::uint8_t *data = nullptr;
    std::uint8_t bitOffset = 0;
};

// The CPU engines a device falls back on. The CPU drawing engines register
// themselves here; until then a device gets no fallback engine.
void setCpuFallbackEngines(DrawingEngine *engine16bpp, DrawingEngine *engine32bpp);
// The CPU engine able to draw into a device of that format, or null.
DrawingEngine *cpuFallbackEngineFor(PixelFormat format);

class DrawingDevice
{
public:
    DrawingDevice(PixelFormat format, Size size, std::uint8_t *bits, std::int32_t bytesPerLine,
                  DrawingEngine *drawingEngine, void *userData = nullptr);

    int bitsPerPixel() const { return Oru::bitsPerPixel(format); }
    std::uint8_t *scanLine(int y) const;
    PixelDataPointer pixelDataAt(int x, int y) const;

    PixelFormat format;
    Size size;
    std::uint8_t *bits;
    std::int32_t bytesPerLine;
    DrawingEngine *drawingEngine;
    // Draws what drawingEngine cannot; null where no CPU engine handles the format.
    DrawingEngine *fallbackEngine;
    void *userData;
};

} // namespace Oru::PlatformInterface
