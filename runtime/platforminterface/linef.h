// A float line segment with the direction helpers the arc geometry and the
// stroker use. Angles are in degrees, counter-clockwise on the y-down screen.
#pragma once

#include "runtime/platforminterface/point.h"

namespace Oru::PlatformInterface::Private {

struct LineF {
    float x1 = 0.f;
    float y1 = 0.f;
    float x2 = 0.f;
    float y2 = 0.f;

    constexpr LineF() = default;
    constexpr LineF(float ax, float ay, float bx, float by) : x1(ax), y1(ay), x2(bx), y2(by) {}
    constexpr LineF(PointF a, PointF b) : x1(a.x), y1(a.y), x2(b.x), y2(b.y) {}

    constexpr PointF p1() const { return PointF(x1, y1); }
    constexpr PointF p2() const { return PointF(x2, y2); }
    constexpr float dx() const { return x2 - x1; }
    constexpr float dy() const { return y2 - y1; }
    float length() const;

    // Same start, length 1; a null line stays as it is.
    LineF unitVector() const;
    void setLength(float length);
    void translate(PointF offset);
    // 0 to 360, 0 pointing right, 90 pointing up the screen; 360 folds to 0.
    float angle() const;
    // The other line's angle minus this one's, in 0 to 360.
    float angleTo(const LineF &other) const;
    // From p1 to p1 + (dy, -dx): to the left of the direction on the y-down screen.
    LineF normalVector() const;
};

// The line moved by d along its unit normal.
LineF offsetTangent(const LineF &line, float d);

} // namespace Oru::PlatformInterface::Private
