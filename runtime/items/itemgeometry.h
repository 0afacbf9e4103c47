// Saturating geometry for item code: item properties are ints while layer
// geometry is 16-bit, and far scrolled content must clamp at the layer's
// limits rather than wrap to the other side.
#pragma once

#include <cstdint>

#include "runtime/core/numeric.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private::Items {

inline PlatformInterface::Point addSaturated(PlatformInterface::Point a, PlatformInterface::Point b)
{
    return PlatformInterface::Point(saturateToInt16(a.x + b.x), saturateToInt16(a.y + b.y));
}

inline PlatformInterface::Rect translatedSaturated(const PlatformInterface::Rect &r, PlatformInterface::Point p)
{
    if (r.isNull())
        return r;
    return PlatformInterface::Rect(saturateToInt16(r.x1 + p.x), saturateToInt16(r.y1 + p.y),
                                   saturateToInt16(r.x2 + p.x), saturateToInt16(r.y2 + p.y));
}

// (origin, origin + size - 1) with the far corner saturated.
inline PlatformInterface::Rect rectAt(PlatformInterface::Point origin, int width, int height)
{
    return PlatformInterface::Rect(origin.x, origin.y, saturateToInt16(origin.x + width - 1),
                                   saturateToInt16(origin.y + height - 1));
}

// Pixel count of a rectangle: a full 16-bit rectangle has 2^32 pixels, so
// the count saturates just below.
inline std::uint32_t area(const PlatformInterface::Rect &r)
{
    if (r.isEmpty())
        return 0;
    const std::uint64_t w = static_cast<std::uint64_t>(r.x2 - r.x1 + 1);
    const std::uint64_t h = static_cast<std::uint64_t>(r.y2 - r.y1 + 1);
    const std::uint64_t product = w * h;
    return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(product);
}

inline std::uint32_t addSaturated(std::uint32_t a, std::uint32_t b)
{
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// Opacity 0..1 as the node's 0..256, rounded to nearest.
inline int nodeOpacity(double opacity)
{
    if (!(opacity > 0.0))
        return 0;
    if (opacity >= 1.0)
        return 256;
    return roundNearest(opacity * 256.0);
}

} // namespace Oru::Private::Items
