// Anti-aliased rounded-rectangle fill on CPU-addressable devices: the corner
// rows get analytic partial coverage, straight parts go to blendRect.
#pragma once

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private {

// F is the destination layout the corner pixels are written in: 1 (32-bit
// premultiplied), 3 (24-bit blue, green, red), 4 (RGB565) or 8 (premultiplied
// ARGB4444). The device must have F's depth (fatal error 21 otherwise). clip
// lies within rect and the device; the radius is clamped to half the smaller
// side. Every fill is source-over.
template <PixelFormat F>
void blendRoundedRectWithFormat(PlatformInterface::DrawingDevice *device, const PlatformInterface::Rect &rect,
                                const PlatformInterface::Rect &clip, PlatformInterface::Rgba32 colour, int radius);

extern template void blendRoundedRectWithFormat<PixelFormat_ARGB32_Premultiplied>(PlatformInterface::DrawingDevice *,
                                                                                  const PlatformInterface::Rect &,
                                                                                  const PlatformInterface::Rect &,
                                                                                  PlatformInterface::Rgba32, int);
extern template void blendRoundedRectWithFormat<PixelFormat_RGB888>(PlatformInterface::DrawingDevice *,
                                                                    const PlatformInterface::Rect &,
                                                                    const PlatformInterface::Rect &,
                                                                    PlatformInterface::Rgba32, int);
extern template void blendRoundedRectWithFormat<PixelFormat_RGB565>(PlatformInterface::DrawingDevice *,
                                                                    const PlatformInterface::Rect &,
                                                                    const PlatformInterface::Rect &,
                                                                    PlatformInterface::Rgba32, int);
extern template void blendRoundedRectWithFormat<PixelFormat_ARGB4444_Premultiplied>(PlatformInterface::DrawingDevice *,
                                                                                    const PlatformInterface::Rect &,
                                                                                    const PlatformInterface::Rect &,
                                                                                    PlatformInterface::Rgba32, int);

} // namespace Oru::Private
