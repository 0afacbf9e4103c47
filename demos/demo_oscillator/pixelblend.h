// Writes one pixel of a device as the CPU sees it, without blending.
#pragma once

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rgba32.h"

namespace Oscillator {

// Only when clip holds (x, y), edges included: RGB 5-6-5 little endian on 16
// bits; blue, green, red on 24 and 32 bits (the fourth byte of a 32-bit
// pixel kept). Other formats are left alone: three bytes would clobber
// neighbouring pixels there and could run past the row.
void pixelBlend(Oru::PlatformInterface::DrawingDevice *device, const Oru::PlatformInterface::Rect &clip, int x, int y,
                Oru::PlatformInterface::Rgba32 colour);

} // namespace Oscillator
