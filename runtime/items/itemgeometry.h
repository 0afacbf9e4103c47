// Saturating geometry for item code: item properties are ints while layer
// geometry is 16-bit, and far scrolled content must clamp at the layer's
// limits rather than wrap to the other side.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/numeric.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private::Items {

// Sums are formed in 64 bits, so no int coordinate can overflow them.
inline std::int16_t clamp16(std::int64_t v)
{
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

inline int clampInt(std::int64_t v)
{
    constexpr std::int64_t low = -2147483647 - 1;
    constexpr std::int64_t high = 2147483647;
    return static_cast<int>(v < low ? low : v > high ? high : v);
}

inline PlatformInterface::Rect translatedSaturated(const PlatformInterface::Rect &r, int dx, int dy)
{
    if (r.isNull())
        return r;
    return PlatformInterface::Rect(clamp16(std::int64_t(r.x1) + dx), clamp16(std::int64_t(r.y1) + dy),
                                   clamp16(std::int64_t(r.x2) + dx), clamp16(std::int64_t(r.y2) + dy));
}

// (left, top, left + width - 1, top + height - 1), every corner saturated.
inline PlatformInterface::Rect rectAt(int left, int top, int width, int height)
{
    return PlatformInterface::Rect(clamp16(left), clamp16(top), clamp16(std::int64_t(left) + width - 1),
                                   clamp16(std::int64_t(top) + height - 1));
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
