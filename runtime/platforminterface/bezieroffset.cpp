/*
 * Builds an offset curve by moving control points along the normals of the control polygon, then
 * measures how far it strays from the true offset. shift() first merges coincident neighbours, so
 * that each leg has a direction, and sorts out single points and tight turns. It then moves the
 * remaining points and samples the result at three parameters. Unless the verdict is ShiftOk or
 * ShiftSplit, out is left untouched.
 */
#include "runtime/platforminterface/bezieroffset.h"

#include <cmath>
#include <initializer_list>

#include "runtime/platforminterface/numeric.h"

namespace Oru::PlatformInterface::Private {

namespace {

float dot(PointF a, PointF b)
{
    return a.x * b.x + a.y * b.y;
}
PointF scaled(PointF p, float f)
{
    return PointF(p.x * f, p.y * f);
}

// The direction of the curve at t (the true derivative, up to a factor 3).
PointF tangentAt(const Bezier &c, float t)
{
    const float m = 1.f - t;
    const PointF d1 = c.pt2() - c.pt1();
    const PointF d2 = c.pt3() - c.pt2();
    const PointF d3 = c.pt4() - c.pt3();
    return scaled(d1, m * m) + scaled(d2, 2.f * t * m) + scaled(d3, t * t);
}

} // namespace

// Direction (3, 4) gives (0.8, -0.6). A length that is zero or not finite gives a zero vector, so
// no division spoils the result.
PointF unitNormal(PointF direction)
{
    const float len = std::hypot(direction.x, direction.y);
    if (len == 0.f || !std::isfinite(len))
        return PointF();
    return PointF(direction.y / len, -direction.x / len);
}

ShiftResult shift(const Bezier &curve, Bezier &out, float offset, float threshold)
{
    const PointF original[4] = {curve.pt1(), curve.pt2(), curve.pt3(), curve.pt4()};
    PointF points[4];
    int map[4];
    int count = 1;
    points[0] = original[0];
    map[0] = 0;
    for (int i = 1; i < 4; ++i) {
        // Only neighbours are merged, and map remembers where each original went: A, A, B, C
        // becomes three points with map 0, 0, 1, 2. The output needs map to get back to four
        // control points.
        if (original[i] == points[count - 1]) {
            map[i] = count - 1;
        } else {
            points[count] = original[i];
            map[i] = count++;
        }
    }
    if (count == 1)
        return ShiftDiscard;

    if (count == 4) {
        float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
        for (const PointF &p : points) {
            minX = p.x < minX ? p.x : minX;
            maxX = p.x > maxX ? p.x : maxX;
            minY = p.y < minY ? p.y : minY;
            maxY = p.y > maxY ? p.y : maxY;
        }
        const float small = offset * 0.1f;
        // Both end legs are taken backwards, so their dot product has the same sign as that of the
        // forward directions.
        const PointF a = points[0] - points[1];
        const PointF b = points[2] - points[3];
        const float c = dot(a, b);
        // A curve much smaller than the pen whose end directions differ by
        // 90 to about 153 degrees: offsetting it point by point would fold over.
        if (maxX - minX < small && maxY - minY < small && c < 0.f && c * c < 0.8f * dot(a, a) * dot(b, b))
            return ShiftCircle;
    }

    PointF normals[3];
    for (int i = 0; i < count - 1; ++i)
        normals[i] = unitNormal(points[i + 1] - points[i]);
    PointF shifted[4];
    shifted[0] = points[0] + scaled(normals[0], offset);
    for (int i = 1; i < count - 1; ++i) {
        const PointF n1 = normals[i - 1];
        const PointF n2 = normals[i];
        // Dividing by 1 + cos of the angle between the normals puts the corner at the full offset
        // from both legs. Normals (0, -1) and (1, 0) with offset 10 give k = 1 and a move of (10,
        // -10). Opposite normals make k zero, so the first normal is used alone.
        const float k = 1.f + dot(n1, n2);
        if (::Oru::Private::fuzzyIsNull(k))
            shifted[i] = points[i] + scaled(n1, offset);
        else
            shifted[i] = points[i] + scaled(n1 + n2, offset / k);
    }
    shifted[count - 1] = points[count - 1] + scaled(normals[count - 2], offset);
    out = Bezier(shifted[map[0]], shifted[map[1]], shifted[map[2]], shifted[map[3]]);

    // With two distinct points the curve is a straight line and both ends moved by the same
    // normal, so there is nothing to measure.
    if (count == 2)
        return ShiftOk;
    const float o2 = offset * offset;
    for (const float t : {0.25f, 0.5f, 0.75f}) {
        const PointF delta = curve.pointAt(t) - out.pointAt(t);
        // Compares squared distances, saving a root: offset 10 and threshold 0.25 accept 75 to
        // 125, a distance of about 8.7 to 11.2.
        if (std::fabs(dot(delta, delta) - o2) > o2 * threshold)
            return ShiftSplit;
        const PointF tangent = tangentAt(curve, t);
        const float manhattan = std::fabs(tangent.x) + std::fabs(tangent.y);
        // Limits the slip along the curve, which the distance test cannot see. The Manhattan
        // length stands in for the true length; a zero tangent skips the test.
        if (manhattan != 0.f && std::fabs(dot(delta, tangent)) / manhattan > offset * threshold)
            return ShiftSplit;
    }
    return ShiftOk;
}

} // namespace Oru::PlatformInterface::Private
