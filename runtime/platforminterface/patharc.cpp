/*
 * Turns an elliptical arc given by its two end points into a centre, angles and tangents, or into
 * cubic Bezier pieces. Both public functions rely on centreForm, which undoes the rotation and
 * divides by the radii so that the ellipse becomes a unit circle. ArcFrame::map then carries
 * results back to path coordinates. The arc arithmetic is done in double and narrowed to float on
 * output, and nothing is kept between calls.
 */
#include "runtime/platforminterface/patharc.h"

#include <cmath>

namespace Oru::PlatformInterface {

namespace {

constexpr double pi = 3.14159265358979323846;

// Scales by the radii, then rotates, with no translation: a centre has to be added in the unit
// frame before mapping. With rx 2, ry 1 and a quarter-turn rotation, (1, 0) maps to (0, 2).
struct ArcFrame {
    double cosPhi;
    double sinPhi;
    double rx;
    double ry;

    // A unit-circle frame point back to path coordinates.
    PointF map(double x, double y) const
    {
        return PointF(static_cast<float>(rx * cosPhi * x - ry * sinPhi * y),
                      static_cast<float>(rx * sinPhi * x + ry * cosPhi * y));
    }
};

bool radiusIsZero(float r)
{
    return static_cast<double>(r) * r == 0.0;
}

// The unit tangent at angle theta of the unit frame, mapped back and
// pointing the way the arc travels.
Private::LineF tangentAt(PointF at, const ArcFrame &frame, double theta, bool increasing)
{
    const double sign = increasing ? 1.0 : -1.0;
    const PointF d = frame.map(-std::sin(theta) * sign, std::cos(theta) * sign);
    Private::LineF line(at, PointF(at.x + d.x, at.y + d.y));
    line.setLength(1.f);
    return line;
}

struct ArcCentreForm {
    ArcFrame frame;
    double cx;
    double cy;
    double theta1;
    double theta2;
    double delta;
};

bool centreForm(PointF from, PointF to, float radiusX, float radiusY, float rotationDegrees, bool largeArc, bool sweep,
                ArcCentreForm &arc)
{
    if (radiusIsZero(radiusX) || radiusIsZero(radiusY))
        return false;
    double rx = std::fabs(static_cast<double>(radiusX));
    double ry = std::fabs(static_cast<double>(radiusY));
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rotationDegrees))
        return false;

    const double phi = rotationDegrees * pi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double hx = (static_cast<double>(from.x) - to.x) / 2;
    const double hy = (static_cast<double>(from.y) - to.y) / 2;
    const double x1p = cosPhi * hx + sinPhi * hy;
    const double y1p = -sinPhi * hx + cosPhi * hy;
    // The squared half chord measured in radii. Above 1 the ellipse cannot span the end points,
    // and scaling by the root makes it just reach: for radii 3 and ends 10 apart, lambda is 25/9
    // and both radii become 5.
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }

    const double u1 = (cosPhi * from.x + sinPhi * from.y) / rx;
    const double v1 = (-sinPhi * from.x + cosPhi * from.y) / ry;
    const double u2 = (cosPhi * to.x + sinPhi * to.y) / rx;
    const double v2 = (-sinPhi * to.x + cosPhi * to.y) / ry;
    const double d2 = (u2 - u1) * (u2 - u1) + (v2 - v1) * (v2 - v1);
    if (d2 == 0.0 || !std::isfinite(d2))
        return false;
    // The squared distance from the chord's middle to the centre, in units of the chord. Rounding
    // after the radius correction can take it just below zero, where sqrt would give NaN.
    const double s0 = 1.0 / d2 - 0.25;
    double s = std::sqrt(s0 > 0 ? s0 : 0.0);
    // Two unit circles pass through both ends; the sign picks the one whose arc fits the flags.
    // From (1, 0) to (0, 1) with unit radii, s is 0.5: small with sweep gives centre (0, 0), large
    // with sweep (1, 1).
    if (largeArc == sweep)
        s = -s;

    const double cx = (u1 + u2) / 2 - s * (v2 - v1);
    const double cy = (v1 + v2) / 2 + s * (u2 - u1);
    const double theta1 = std::atan2(v1 - cy, u1 - cx);
    const double theta2 = std::atan2(v2 - cy, u2 - cx);
    // atan2 may place the ends across its cut at pi, so one full turn is added or taken to give
    // delta the sign of sweep.
    double delta = theta2 - theta1;
    if (sweep && delta < 0)
        delta += 2 * pi;
    else if (!sweep && delta > 0)
        delta -= 2 * pi;
    // A non-finite sweep must never reach the piece count.
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;
    arc = ArcCentreForm{ArcFrame{cosPhi, sinPhi, rx, ry}, cx, cy, theta1, theta2, delta};
    return true;
}

} // namespace

bool pathArcParameters(PointF from, PointF to, float &radiusX, float &radiusY, float rotationDegrees, bool largeArc,
                       bool sweep, PointF &centre, float *startAngle, float *endAngle, float *sweepAngle,
                       Private::LineF *startTangent, Private::LineF *endTangent)
{
    ArcCentreForm arc;
    if (!centreForm(from, to, radiusX, radiusY, rotationDegrees, largeArc, sweep, arc))
        return false;
    radiusX = static_cast<float>(arc.frame.rx);
    radiusY = static_cast<float>(arc.frame.ry);
    centre = PointF(static_cast<float>(arc.cx), static_cast<float>(arc.cy));
    if (startAngle)
        *startAngle = static_cast<float>(arc.theta1);
    if (endAngle)
        *endAngle = static_cast<float>(arc.theta2);
    if (sweepAngle)
        *sweepAngle = static_cast<float>(arc.delta);
    if (startTangent)
        *startTangent = tangentAt(from, arc.frame, arc.theta1, arc.delta > 0);
    if (endTangent)
        *endTangent = tangentAt(to, arc.frame, arc.theta2, arc.delta > 0);
    return true;
}

void pathArcToBeziers(PathArcBezierCallback callback, void *userData, float radiusX, float radiusY,
                      float rotationDegrees, bool largeArc, bool sweep, PointF from, PointF to)
{
    // A zero radius draws the straight line to the end point, so the vertex is not lost.
    if ((radiusIsZero(radiusX) || radiusIsZero(radiusY)) && !(from == to)) {
        const PointF step((to.x - from.x) / 3, (to.y - from.y) / 3);
        callback(userData, from + step, to - step, to);
        return;
    }
    ArcCentreForm arc;
    if (!centreForm(from, to, radiusX, radiusY, rotationDegrees, largeArc, sweep, arc))
        return;

    // |delta| is at most 2 pi here, so the count stays within 1..4.
    const int n = static_cast<int>(std::ceil(std::fabs(arc.delta) / 1.5717963267948964));
    // The divisor is a little above pi/2, so that rounding does not add a piece to an exact
    // quarter or half turn: pi / 1.5718 is 1.9987, giving 2.
    for (int i = 0; i < n; ++i) {
        const double a = arc.theta1 + i * arc.delta / n;
        const double b = arc.theta1 + (i + 1) * arc.delta / n;
        const double h = (b - a) / 2;
        const double sinQuarter = std::sin(h / 2);
        // Handle length for a piece of angle 2h, equal to 4/3 tan(h / 2): about 0.5523 for a
        // quarter turn. It takes the sign of h, which turns the handles round for a negative
        // sweep.
        const double t = (8.0 / 3.0) * sinQuarter * sinQuarter / std::sin(h);
        const double cosA = std::cos(a), sinA = std::sin(a), cosB = std::cos(b), sinB = std::sin(b);
        // The last piece ends exactly on the given end point.
        const PointF end = i == n - 1 ? to : arc.frame.map(arc.cx + cosB, arc.cy + sinB);
        callback(userData, arc.frame.map(arc.cx + cosA - t * sinA, arc.cy + sinA + t * cosA),
                 arc.frame.map(arc.cx + cosB + t * sinB, arc.cy + sinB - t * cosB), end);
    }
}

} // namespace Oru::PlatformInterface
