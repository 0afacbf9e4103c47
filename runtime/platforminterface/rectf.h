// Float rectangle; width and height may be negative.
#pragma once

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::PlatformInterface {

struct RectF {
    float x = 0.f;
    float y = 0.f;
    float width = 0.f;
    float height = 0.f;

    constexpr RectF() = default;
    constexpr RectF(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}
    // The size is taken in 16 bits, as the integer rectangle holds it.
    constexpr explicit RectF(const Rect &r)
        : x(r.x1), y(r.y1), width(static_cast<std::int16_t>(r.x2 - r.x1 + 1)),
          height(static_cast<std::int16_t>(r.y2 - r.y1 + 1))
    {
    }

    constexpr bool isNull() const { return width == 0.f && height == 0.f; }
    // Edges are inside; a rectangle without width or height contains nothing.
    bool contains(PointF p) const;
    // Touching rectangles give (0, 0, 0, 0).
    RectF operator&(const RectF &r) const;
    // Smallest integer rectangle covering this one; coordinates beyond 16 bits saturate.
    Rect toAlignedRect() const;

    friend constexpr bool operator==(const RectF &, const RectF &) = default;
};

} // namespace Oru::PlatformInterface
