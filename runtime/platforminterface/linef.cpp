/*
 * Implements the line helpers whose results depend on length or angle. A null or non-finite length
 * leaves a line unchanged, since dividing by it would give no usable direction.
 */
#include "runtime/platforminterface/linef.h"

#include <cmath>

#include "runtime/platforminterface/numeric.h"

namespace Oru::PlatformInterface::Private {

float LineF::length() const
{
    return std::hypot(dx(), dy());
}

LineF LineF::unitVector() const
{
    const float len = length();
    if (len == 0.f || !std::isfinite(len))
        return *this;
    return LineF(x1, y1, x1 + dx() / len, y1 + dy() / len);
}

void LineF::setLength(float newLength)
{
    // Taken before x2 and y2 move, because length() reads both.
    const float len = length();
    if (len == 0.f || !std::isfinite(len))
        return;
    x2 = x1 + dx() / len * newLength;
    y2 = y1 + dy() / len * newLength;
}

void LineF::translate(PointF offset)
{
    x1 += offset.x;
    y1 += offset.y;
    x2 += offset.x;
    y2 += offset.y;
}

float LineF::angle() const
{
    // Screen y grows downwards, so dy is negated to make angles run counter-clockwise.
    const double theta = std::atan2(-static_cast<double>(dy()), static_cast<double>(dx())) * 180.0 /
                         3.14159265358979323846;
    const float degrees = static_cast<float>(theta < 0 ? theta + 360.0 : theta);
    // A tiny negative theta plus 360 can round to 360 as a float.
    return degrees >= 360.f ? 0.f : degrees;
}

float LineF::angleTo(const LineF &other) const
{
    const float delta = other.angle() - angle();
    // From 350 to 10 degrees, -340 becomes 20.
    const float normalized = delta < 0.f ? delta + 360.f : delta;
    return ::Oru::Private::fuzzyCompare(normalized, 360.f) ? 0.f : normalized;
}

LineF LineF::normalVector() const
{
    return LineF(x1, y1, x1 + dy(), y1 - dx());
}

LineF offsetTangent(const LineF &line, float d)
{
    // For (0,0)-(10,0) the unit normal is (0,-1), so d = 2 moves the line to y = -2.
    LineF normal = line.normalVector().unitVector();
    LineF shifted = line;
    shifted.translate(PointF(normal.dx() * d, normal.dy() * d));
    return shifted;
}

} // namespace Oru::PlatformInterface::Private
