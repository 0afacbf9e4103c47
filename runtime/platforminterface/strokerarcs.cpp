/*
 * Builds quarter circles as cubics and finds the parameter at which such a cubic reaches a given
 * angle. Both functions rest on quarterCircleFactor, so a parameter from t_for_arc_angle fits the
 * curves quarterCircle returns.
 */
#include "runtime/platforminterface/strokerarcs.h"

#include <cmath>

#include "runtime/platforminterface/numeric.h"

namespace Oru::PlatformInterface::Private {

namespace {
constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
}

Bezier quarterCircle(PointF centre, float radius, int quarter)
{
    const double a = quarter * 90.0 * radiansPerDegree;
    const double b = (quarter + 1) * 90.0 * radiansPerDegree;
    const float k = quarterCircleFactor * radius;
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    const float cb = static_cast<float>(std::cos(b)), sb = static_cast<float>(std::sin(b));
    // Sine is subtracted because y grows downwards: quarter 0 with radius 1 runs from (1, 0) to
    // (0, -1) around the centre.
    const PointF p0(centre.x + radius * ca, centre.y - radius * sa);
    const PointF p3(centre.x + radius * cb, centre.y - radius * sb);
    // The direction of increasing angle at a is (-sin a, -cos a) on the y-down screen.
    return Bezier(p0, PointF(p0.x - k * sa, p0.y - k * ca), PointF(p3.x + k * sb, p3.y + k * cb), p3);
}

// Solves x(t) = cos and y(t) = sin separately with two Newton steps each, starting from the linear
// guess angle / 90, and averages the two results. The two ends return exactly 0 and 1 up front. At
// 45 degrees the guess 0.5 is already the solution, by symmetry.
float t_for_arc_angle(float angle)
{
    if (std::fabs(angle) <= 0.00001f)
        return 0.f;
    if (::Oru::Private::fuzzyCompare(angle, 90.f))
        return 1.f;
    const double kappa = quarterCircleFactor;
    const double radians = angle * radiansPerDegree;
    const double cosAngle = std::cos(radians);
    const double sinAngle = std::sin(radians);

    // x(t) = 1 - 3 (1 - k) t^2 + (2 - 3 k) t^3
    float tx = angle / 90.f;
    for (int i = 0; i < 2; ++i) {
        const double t = tx;
        const double value = 1 - 3 * (1 - kappa) * t * t + (2 - 3 * kappa) * t * t * t - cosAngle;
        const double slope = -6 * (1 - kappa) * t + 3 * (2 - 3 * kappa) * t * t;
        // The slope of x(t) vanishes at t = 0 and that of y(t) at t = 1; stopping there avoids a
        // division by zero.
        if (slope == 0)
            break;
        tx = static_cast<float>(t - value / slope);
    }
    // y(t) = 3 k t (1 - t)^2 + 3 t^2 (1 - t) + t^3 = 3 k t - 6 k t^2 + 3 k t^3 + 3 t^2 - 2 t^3
    float ty = tx;
    for (int i = 0; i < 2; ++i) {
        const double t = ty;
        const double value = 3 * kappa * t - 6 * kappa * t * t + 3 * kappa * t * t * t + 3 * t * t - 2 * t * t * t -
                             sinAngle;
        const double slope = 3 * kappa - 12 * kappa * t + 9 * kappa * t * t + 6 * t - 6 * t * t;
        if (slope == 0)
            break;
        ty = static_cast<float>(t - value / slope);
    }
    return (tx + ty) / 2;
}

} // namespace Oru::PlatformInterface::Private
