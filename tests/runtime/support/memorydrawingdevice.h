// A drawing device over a zeroed memory buffer of its own, for tests that
// draw or hand a device out of beginFrame.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/platforminterface/drawingdevice.h"

namespace Oru::Testing {

class MemoryDrawingDevice
{
public:
    // bytesPerLine 0: the packed stride of the format, rounded up to whole bytes.
    MemoryDrawingDevice(PixelFormat format, int width, int height, int bytesPerLine = 0,
                        PlatformInterface::DrawingEngine *engine = nullptr);

    PlatformInterface::DrawingDevice &device() { return m_device; }
    std::vector<std::uint8_t> &buffer() { return m_buffer; }

private:
    static int packedStride(PixelFormat format, int width, int bytesPerLine);

    std::vector<std::uint8_t> m_buffer;
    PlatformInterface::DrawingDevice m_device;
};

} // namespace Oru::Testing
