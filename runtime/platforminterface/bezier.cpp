/*
 * Evaluates and cuts cubic curves by repeated linear interpolation between their control points.
 */
#include "runtime/platforminterface/bezier.h"

namespace Oru::PlatformInterface::Private {

PointF Bezier::pointAt(float t) const
{
    const float m = 1.f - t;
    const float a = m * m * m;
    const float b = 3.f * m * m * t;
    const float c = 3.f * m * t * t;
    const float d = t * t * t;
    return PointF(a * x1 + b * x2 + c * x3 + d * x4, a * y1 + b * y2 + c * y3 + d * y4);
}

Bezier Bezier::parameterSplitLeft(float t)
{
    Bezier left;
    left.x1 = x1;
    left.y1 = y1;
    left.x2 = x1 + t * (x2 - x1);
    left.y2 = y1 + t * (y2 - y1);
    // The middle point is taken before x3 and x2 are overwritten, and x1 changes last. For x
    // values 0, 0, 8, 8 at t = 0.5 the left part gets 0, 0, 2, 4 and this curve keeps 4, 6, 8, 8.
    const float x23 = x2 + t * (x3 - x2);
    const float y23 = y2 + t * (y3 - y2);
    x3 = x3 + t * (x4 - x3);
    y3 = y3 + t * (y4 - y3);
    x2 = x23 + t * (x3 - x23);
    y2 = y23 + t * (y3 - y23);
    left.x3 = left.x2 + t * (x23 - left.x2);
    left.y3 = left.y2 + t * (y23 - left.y2);
    left.x4 = x1 = left.x3 + t * (x2 - left.x3);
    left.y4 = y1 = left.y3 + t * (y2 - left.y3);
    return left;
}

void Bezier::split(Bezier &first, Bezier &second) const
{
    second = *this;
    first = second.parameterSplitLeft(0.5f);
}

Bezier bezierOnInterval(const Bezier &curve, float t0, float t1)
{
    if (t0 == 0.f && t1 == 1.f)
        return curve;
    Bezier rest = curve;
    if (t0 > 0.f)
        rest.parameterSplitLeft(t0);
    // An interval starting at the end collapses to the end point, which also avoids dividing by
    // zero below.
    if (t0 >= 1.f)
        return Bezier(curve.pt4(), curve.pt4(), curve.pt4(), curve.pt4());
    // t1 is rescaled to the remaining curve: for 0.25 to 0.75 the cut lies at 0.5 / 0.75, two
    // thirds along.
    return rest.parameterSplitLeft((t1 - t0) / (1.f - t0));
}

} // namespace Oru::PlatformInterface::Private
