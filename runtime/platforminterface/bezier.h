// A cubic Bezier curve of four float points and the splits the stroker needs.
#pragma once

#include "runtime/platforminterface/point.h"

namespace Oru::PlatformInterface::Private {

struct Bezier {
    float x1 = 0.f, y1 = 0.f, x2 = 0.f, y2 = 0.f, x3 = 0.f, y3 = 0.f, x4 = 0.f, y4 = 0.f;

    constexpr Bezier() = default;
    constexpr Bezier(PointF p1, PointF p2, PointF p3, PointF p4)
        : x1(p1.x), y1(p1.y), x2(p2.x), y2(p2.y), x3(p3.x), y3(p3.y), x4(p4.x), y4(p4.y)
    {
    }

    constexpr PointF pt1() const { return PointF(x1, y1); }
    constexpr PointF pt2() const { return PointF(x2, y2); }
    constexpr PointF pt3() const { return PointF(x3, y3); }
    constexpr PointF pt4() const { return PointF(x4, y4); }

    PointF pointAt(float t) const;
    // Splits at t: this curve keeps the part after t, the part before it is returned.
    Bezier parameterSplitLeft(float t);
    // Both halves at t = 0.5.
    void split(Bezier &first, Bezier &second) const;
    // The same curve run from the other end.
    Bezier reversed() const { return Bezier(pt4(), pt3(), pt2(), pt1()); }
};

// The part of the curve between parameters t0 and t1.
Bezier bezierOnInterval(const Bezier &curve, float t0, float t1);

} // namespace Oru::PlatformInterface::Private
