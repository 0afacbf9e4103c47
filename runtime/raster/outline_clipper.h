// Cutting an outline's contours to a box around the pixels to be drawn, for
// geometry beyond the rasterizer's coordinate range: what lies outside the
// box is replaced by its projection onto the box's sides, so edges inside
// keep their slope and every point inside keeps its winding number.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/platforminterface/point.h"

namespace Oru::Private::Graphics {

// The rasterizer takes outline coordinates up to 2^24 in 26.6: this many
// pixels from the origin.
constexpr long farthestOutlinePixel = 262143;

// In pixels, right and bottom included.
struct OutlineClipBox {
    long left = -farthestOutlinePixel;
    long top = -farthestOutlinePixel;
    long right = farthestOutlinePixel;
    long bottom = farthestOutlinePixel;
};

// Takes the contours of an outline in pixels (floats, possibly far beyond
// the box, infinite or not a number) and hands on the clipped contours'
// points in 26.6 with their outline tags, all inside the box:
// - parts inside the box unchanged, curves too;
// - a part beyond a side of the box is replaced by its projection onto that
//   side: a horizontal ray from a point inside the box crosses it as often,
//   in the same direction, to the left and right, and parts above or below
//   fall onto the top or bottom side, where no row meets them;
// - curves reaching outside are first cut in halves until each half lies
//   inside, lies beyond one side, or is within 1/16 pixel of its chord (a
//   line then).
// So the rasterizer's coverage of every pixel inside the box is what the
// whole contour gives it. Not a number counts as 0.
class OutlineClipper
{
public:
    using PointSink = void (*)(void *user, FT_Vector point, char tag);
    // The points unrounded, in the box's units (paths clipped before they
    // are stroked).
    using ExactPointSink = void (*)(void *user, double x, double y, char tag);

    OutlineClipper(const OutlineClipBox &box, PointSink sink, void *user);
    OutlineClipper(const OutlineClipBox &box, ExactPointSink sink, void *user);

    // A contour starts at p. An outline's previous contour must have been
    // closed; a path to be stroked leaves its open ones open.
    void moveTo(PlatformInterface::PointF p);
    void lineTo(PlatformInterface::PointF p);
    void conicTo(PlatformInterface::PointF control, PlatformInterface::PointF p);
    void cubicTo(PlatformInterface::PointF control1, PlatformInterface::PointF control2, PlatformInterface::PointF p);
    // The edge back to the contour's start, which the rasterizer draws
    // itself: only the points where it meets the box's sides.
    void closeContour();

private:
    struct Vector {
        double x;
        double y;
    };

    static Vector fromPoint(PlatformInterface::PointF p);
    bool isInside(Vector p) const;
    Vector clamped(Vector p) const;
    FT_Vector to26Dot6(Vector p) const;
    void emit(Vector p, char tag);
    // An on-curve point, clamped into the box; none when it repeats the last.
    void emitOn(Vector p);
    // The edge a to b: its points where it crosses the box's sides, and b.
    void clipLine(Vector a, Vector b, bool withEnd);
    // The curve of degree 2 or 3 from points[0] to points[degree].
    void clipCurve(const Vector *points, int degree);

    double m_left;
    double m_top;
    double m_right;
    double m_bottom;
    PointSink m_sink = nullptr;
    ExactPointSink m_exactSink = nullptr;
    void *m_user;
    Vector m_start{0, 0};
    Vector m_current{0, 0};
    FT_Vector m_last{0, 0};
    Vector m_exactLast{0, 0};
    bool m_hasLast = false;
};

} // namespace Oru::Private::Graphics
