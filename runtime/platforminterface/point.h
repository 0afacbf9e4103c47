// Integer and float points of the platform interface.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/numeric.h"

namespace Oru::PlatformInterface {

// Pixel position; x and y pack into one 32-bit word.
struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;

    constexpr Point() = default;
    constexpr Point(std::int16_t px, std::int16_t py) : x(px), y(py) {}

    // Sums wrap in 16 bits.
    constexpr Point &operator+=(Point o)
    {
        x = static_cast<std::int16_t>(x + o.x);
        y = static_cast<std::int16_t>(y + o.y);
        return *this;
    }
    friend constexpr Point operator+(Point a, Point b) { return a += b; }
    friend constexpr bool operator==(Point, Point) = default;
};

struct PointF {
    float x = 0.f;
    float y = 0.f;

    constexpr PointF() = default;
    constexpr PointF(float px, float py) : x(px), y(py) {}
    constexpr explicit PointF(Point p) : x(p.x), y(p.y) {}

    // Rounds halves towards positive infinity; coordinates beyond 16 bits saturate.
    Point toPoint() const { return Point(Private::roundToInt16(x), Private::roundToInt16(y)); }

    friend constexpr PointF operator+(PointF a, PointF b) { return PointF(a.x + b.x, a.y + b.y); }
    friend constexpr PointF operator-(PointF a, PointF b) { return PointF(a.x - b.x, a.y - b.y); }

    friend bool operator==(PointF a, PointF b) { return coordinateEqual(a.x, b.x) && coordinateEqual(a.y, b.y); }

private:
    static bool coordinateEqual(float a, float b)
    {
        if (a == 0.f || b == 0.f)
            return Private::fuzzyIsNull(a - b);
        return Private::fuzzyCompare(a, b);
    }
};

} // namespace Oru::PlatformInterface
