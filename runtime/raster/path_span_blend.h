// Blending of the rasterizer's coverage spans straight into destination rows
// with a solid brush colour. Independent of the rasterizer itself.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/brush.h"
#include "runtime/raster/pixel_buffer_view.h"

namespace Oru::Private::Graphics {

// What the span callback draws into: destination, brush and opacity 0..256.
struct PathSpanTarget {
    const PixelBufferView *destination = nullptr;
    const PlatformInterface::Brush *brush = nullptr;
    int opacity = 256;
};

// The brush colour with its alpha scaled by the opacity, ready for one
// destination format. Formats without a path blend are fatal (100029).
class PathSpanBlender
{
public:
    explicit PathSpanBlender(const PathSpanTarget &target);

    // count pixels from (x, y) with one coverage 0..255; the run is clipped to the destination.
    void blendSpan(int y, int x, int count, std::uint32_t coverage) const;

private:
    const PixelBufferView &m_destination;
    PlatformInterface::Rgba32 m_colour; // straight, alpha scaled by the opacity
    std::uint32_t m_premultiplied;      // m_colour premultiplied
    std::uint32_t m_alpha;              // its alpha 0..255
};

} // namespace Oru::Private::Graphics
