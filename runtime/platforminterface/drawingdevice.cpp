/*
 * Describes a pixel buffer and turns coordinates into addresses within it. The constructor rejects
 * empty sizes and strides that are not positive, and picks the fallback engine by pixel depth. The
 * two lookups report coordinates outside the surface as errors.
 */
#include "runtime/platforminterface/drawingdevice.h"

#include "runtime/platforminterface/log.h"

namespace Oru::PlatformInterface {

namespace {

DrawingEngine *cpuEngine16bpp = nullptr;
DrawingEngine *cpuEngine32bpp = nullptr;

} // namespace

// Devices copy the pointer when they are built, so a change here does not reach existing ones.
void setCpuFallbackEngines(DrawingEngine *engine16bpp, DrawingEngine *engine32bpp)
{
    cpuEngine16bpp = engine16bpp;
    cpuEngine32bpp = engine32bpp;
}

DrawingEngine *cpuFallbackEngineFor(PixelFormat format)
{
    // Chosen by format, not by "anything not 16 bits is 32": a 32-bit engine
    // would write 4-byte pixels into 1-bit, 8-bit, 24-bit or RLE buffers.
    switch (bitsPerPixel(format)) {
    case 16:
        return cpuEngine16bpp;
    case 32:
        return cpuEngine32bpp;
    default:
        return nullptr;
    }
}

DrawingDevice::DrawingDevice(PixelFormat format, Size size, std::uint8_t *bits, std::int32_t bytesPerLine,
                             DrawingEngine *drawingEngine, void *userData)
    : format(format), size(size), bits(bits), bytesPerLine(bytesPerLine), drawingEngine(drawingEngine),
      fallbackEngine(cpuFallbackEngineFor(format)), userData(userData)
{
    if (size.width <= 0 || size.height <= 0)
        error(86, 100020, size.width, size.height);
    if (bytesPerLine <= 0)
        error(87, 100019, bytesPerLine);
}

// Bounds are checked against the height only; the stride may exceed the visible width.
std::uint8_t *DrawingDevice::scanLine(int y) const
{
    if (y < 0 || y >= size.height)
        error(196, 100018, 0, y);
    return bits + y * bytesPerLine;
}

PixelDataPointer DrawingDevice::pixelDataAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= size.width || y >= size.height)
        error(207, 100018, x, y);
    // Counting in bits serves packed formats too: at 1 bit per pixel x = 13 is byte 1, bit 5,
    // while at 16 bits x = 3 is byte 6, bit 0.
    const int bitIndex = x * bitsPerPixel();
    return {bits + y * bytesPerLine + bitIndex / 8, static_cast<std::uint8_t>(bitIndex % 8)};
}

} // namespace Oru::PlatformInterface
