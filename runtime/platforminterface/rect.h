// Integer rectangle with inclusive 16-bit corners.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/size.h"

namespace Oru::PlatformInterface {

// width = x2 - x1 + 1. The null rectangle is (0, 0, -1, -1). Combining
// operations normalise each axis first: when x2 < x1 - 1 the two edges swap.
struct Rect {
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t x2 = -1;
    std::int16_t y2 = -1;

    constexpr Rect() = default;
    constexpr Rect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom)
        : x1(left), y1(top), x2(right), y2(bottom)
    {
    }
    // Far corners beyond 16 bits saturate.
    Rect(Point topLeft, Size size);

    constexpr bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }
    constexpr bool isEmpty() const { return x2 < x1 || y2 < y1; }
    constexpr std::int16_t width() const { return static_cast<std::int16_t>(x2 - x1 + 1); }
    constexpr std::int16_t height() const { return static_cast<std::int16_t>(y2 - y1 + 1); }
    constexpr Size size() const { return Size(width(), height()); }
    constexpr Point topLeft() const { return Point(x1, y1); }

    Rect translated(Point p) const;
    // proper = true leaves the edges out.
    bool contains(Point p, bool proper = false) const;
    bool intersects(const Rect &r) const;

    Rect operator|(const Rect &r) const;
    Rect &operator|=(const Rect &r) { return *this = *this | r; }
    Rect operator&(const Rect &r) const;

    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

} // namespace Oru::PlatformInterface
