/*
 * Sizes a zeroed buffer and a drawing device from one stride calculation, so the two agree on the
 * row length.
 */
#include "tests/runtime/support/memorydrawingdevice.h"

namespace Oru::Testing {

int MemoryDrawingDevice::packedStride(PixelFormat format, int width, int bytesPerLine)
{
    if (bytesPerLine)
        return bytesPerLine;
    const int bits = bitsPerPixel(format) ? bitsPerPixel(format) : 8;
    // Rounds up: 10 pixels at 1 bit give (10 + 7) / 8 = 2 bytes.
    return (width * bits + 7) / 8;
}

// m_buffer is declared before m_device, so its data pointer exists when the device takes it.
MemoryDrawingDevice::MemoryDrawingDevice(PixelFormat format, int width, int height, int bytesPerLine,
                                         PlatformInterface::DrawingEngine *engine)
    : m_buffer(
          std::size_t(packedStride(format, width, bytesPerLine) > 0 ? packedStride(format, width, bytesPerLine) : 1) *
          std::size_t(height > 0 ? height : 1)),
      m_device(format, PlatformInterface::Size(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)),
               m_buffer.data(), packedStride(format, width, bytesPerLine), engine)
{
}

} // namespace Oru::Testing
