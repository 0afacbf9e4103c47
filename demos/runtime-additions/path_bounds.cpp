/*
 * Computes a box around a path by walking its segments once and feeding points into a running
 * Bounds. Two positions travel along: the current point, which an arc needs as its start, and the
 * start of the open sub-path, to which Close returns. Curves contribute their control points and
 * arcs a generous square, so the box may be larger than the drawn outline.
 */
#include "demos/runtime-additions/path_bounds.h"

#include <cmath>

namespace Oru::Private::Items {

using PlatformInterface::PathData;
using PlatformInterface::PathDataArcSegment;
using PlatformInterface::PathDataIterator;
using PlatformInterface::PathDataSegment;
using PlatformInterface::PointF;
using PlatformInterface::RectF;

RectF Bounds::rect() const
{
    if (empty)
        return RectF();
    return RectF(minX, minY, maxX - minX, maxY - minY);
}

void handlePoint(Bounds &bounds, PointF point)
{
    // A NaN would stick in the box and swallow every later point.
    if (std::isnan(point.x) || std::isnan(point.y))
        return;
    // The first point sets both corners, so the origin is not drawn into the box by the zero
    // defaults.
    if (bounds.empty) {
        bounds.minX = bounds.maxX = point.x;
        bounds.minY = bounds.maxY = point.y;
        bounds.empty = false;
        return;
    }
    if (point.x < bounds.minX)
        bounds.minX = point.x;
    if (point.x > bounds.maxX)
        bounds.maxX = point.x;
    if (point.y < bounds.minY)
        bounds.minY = point.y;
    if (point.y > bounds.maxY)
        bounds.maxY = point.y;
}

void arcHelper(Bounds &bounds, PointF &current, const PathDataArcSegment &arc)
{
    const PointF end = arc.target();
    const float dx = end.x - current.x;
    const float dy = end.y - current.y;
    float half = std::sqrt(dx * dx + dy * dy) / 2.f;
    // Radii may be negative, so their magnitudes are compared.
    if (std::fabs(arc.radiusX()) > half)
        half = std::fabs(arc.radiusX());
    if (std::fabs(arc.radiusY()) > half)
        half = std::fabs(arc.radiusY());
    half *= 2.f;
    // From (0, 0) to (6, 8) with radii 3 and 7, half the chord is 5, the larger radius makes it 7,
    // and doubling gives 14. Around the centre (3, 4) the box runs from (-11, -10) to (17, 18).
    const PointF centre((current.x + end.x) / 2.f, (current.y + end.y) / 2.f);
    handlePoint(bounds, PointF(centre.x - half, centre.y - half));
    handlePoint(bounds, PointF(centre.x + half, centre.y + half));
    current = end;
}

RectF pathDataBounds(const PathData &path)
{
    Bounds bounds;
    PointF current;
    // Where the open sub-path began: Close returns there, as the engines do.
    PointF start;
    for (PathDataIterator it(path); !it.atEnd();) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            current = start = s.pointAt(0);
            // In a run of moves only the last can count, and a trailing move adds nothing.
            if (!it.atEnd() && it.peek().type != PathData::Move)
                handlePoint(bounds, current);
            break;
        case PathData::Line:
            current = s.pointAt(0);
            handlePoint(bounds, current);
            break;
        case PathData::Quadratic:
            // A Bézier curve stays within the hull of its end and control points, so adding them
            // covers it without solving for extremes. The pointAt index counts floats, hence steps
            // of two.
            handlePoint(bounds, s.pointAt(0));
            current = s.pointAt(2);
            handlePoint(bounds, current);
            break;
        case PathData::Cubic:
            handlePoint(bounds, s.pointAt(0));
            handlePoint(bounds, s.pointAt(2));
            current = s.pointAt(4);
            handlePoint(bounds, current);
            break;
        case PathData::Close:
            // Matters for an arc straight after Close, whose chord then begins at the sub-path's
            // start.
            current = start;
            break;
        case PathData::Separator:
            break;
        default:
            arcHelper(bounds, current, PathDataArcSegment(s));
            break;
        }
    }
    return bounds.rect();
}

} // namespace Oru::Private::Items
