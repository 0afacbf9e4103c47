// Draws an image or an alpha map through an arbitrary transform into a CPU
// pixel buffer, with anti-aliased edges and bilinear sampling.
#pragma once

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/size.h"
#include "runtime/platforminterface/transform.h"

#include <cstdint>

namespace Oru::Private::Graphics {

// The texture as the drawing engines see it.
struct SourceTexture {
    const std::uint8_t *data = nullptr;
    PixelFormat format = PixelFormat_ARGB32_Premultiplied;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

// The transform maps destinationRect (in its own coordinates) onto the device;
// the texture's part at sourceRect fills it. colour (straight ARGB) colours
// alpha maps; opacity runs 0..256. Nothing outside clip (and the device) is
// written; degenerate geometry, unsupported formats and empty clips draw nothing.
void blend_transformed(std::uint8_t *destBits, int destBytesPerLine, PixelFormat destFormat,
                       const SourceTexture &texture, PlatformInterface::Rgba32 colour,
                       const PlatformInterface::Transform &transform, const PlatformInterface::RectF &destinationRect,
                       PlatformInterface::Size destSize, const PlatformInterface::RectF &sourceRect,
                       const PlatformInterface::Rect &clip, int opacity);

} // namespace Oru::Private::Graphics
