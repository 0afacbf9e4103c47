/*
 * Scan-converts a rectangle, given as a centre line and a relative width, into row spans with
 * 0..255 coverage. The line is first shortened to the widened bounds, keeping its absolute width.
 * If it is then horizontal or vertical to within 1/64 pixel, it is filled as an upright box;
 * otherwise its four corners are computed, snapped, sorted and walked as a left and a right
 * boundary. The bounds shape the geometry, while the clip only limits which pixels come out.
 * Nothing is kept between calls: the output is the addSpan calls, rows going down and columns
 * going right.
 */
#include "runtime/raster/transformed_edges.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/raster/transformed_fetch.h"

#include <algorithm>
#include <cmath>

namespace Oru::Private::Graphics {

using PlatformInterface::PointF;
using PlatformInterface::Rect;

namespace {

// Corners in double, so that the edge interpolation and area sums lose little on top of the float
// input.
struct P {
    double x, y;
};

// Rounds to the nearest integer, halves away from zero.
int roundAway(double v)
{
    return int(std::lround(v));
}

// floor(v) as an int, held within [lo, hi] first so that far-away edge
// positions never overflow the conversion.
int floorWithin(double v, int lo, int hi)
{
    v = v > lo ? v : lo; // NaN ends up at lo as well
    v = v < hi ? v : hi;
    return int(std::floor(v));
}

// Truncates area * 255, so half a pixel gives 127. The small bias keeps a full pixel whose summed
// area falls a hair below 1 from dropping to 254.
int coverageOf(double area)
{
    const int c = int(area * 255.0 + 1e-6);
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// Integral of clamp(t, 0, 1) from 0 to u.
double rampIntegral(double u)
{
    if (u <= 0)
        return 0;
    if (u <= 1)
        return u * u / 2;
    // Past 1 the ramp has contributed 0.5 and the flat part u - 1, which together make u - 0.5.
    return u - 0.5;
}

// Axis-aligned rectangle [left, right) x [top, bottom), already inside the clip.
void rasterizeUpright(double left, double right, double top, double bottom, bool antialiased, SpanBuffer &spans)
{
    // Shifting the far edge by one before rounding makes the last index inclusive: left 1.2 and
    // right 3.7 give columns 1 to 3, whose centres 1.5, 2.5 and 3.5 all lie inside.
    if (!antialiased) {
        const int firstRow = roundAway(top);
        const int lastRow = roundAway(bottom - 1);
        const int firstColumn = roundAway(left);
        const int lastColumn = roundAway(right - 1);
        for (int y = firstRow; y <= lastRow; ++y)
            spans.addSpan(firstColumn, lastColumn - firstColumn + 1, y, 255);
        return;
    }
    // Held in 64 bits because the product of two 16-bit fractions and 255 in coverage() needs
    // about 40 bits.
    const std::int64_t l = safeFloatToQ16Dot16(float(left));
    const std::int64_t r = safeFloatToQ16Dot16(float(right));
    const std::int64_t t = safeFloatToQ16Dot16(float(top));
    const std::int64_t b = safeFloatToQ16Dot16(float(bottom));
    const int ix = int(l >> 16);
    const int ixr = int(r >> 16);
    const int firstRow = int(t >> 16);
    // The - 1 keeps a bottom edge lying exactly on a row boundary from opening a further row with
    // no height.
    const int lastRow = int((b - 1) >> 16);
    for (int y = firstRow; y <= lastRow; ++y) {
        const std::int64_t rowTop = std::max<std::int64_t>(t, std::int64_t(y) << 16);
        const std::int64_t rowBottom = std::min<std::int64_t>(b, std::int64_t(y + 1) << 16);
        const std::int64_t rowShare = rowBottom - rowTop;
        if (rowShare <= 0)
            continue;
        // Both shares are 65536 for a whole pixel, so the product is shifted by 32: a full pixel
        // gives 255, and half a row by half a column gives 63.
        auto coverage = [rowShare](std::int64_t columnShare) { return int((rowShare * columnShare * 255) >> 32); };
        if (ix == ixr) {
            spans.addSpan(ix, 1, y, coverage(r - l));
            continue;
        }
        // Over a full row, l = 1.25 and r = 3.5 give pixel 1 a share of 0.75 (191), pixel 2 the
        // full 255 and pixel 3 a share of 0.5 (127). A left edge on a pixel boundary joins its
        // pixel to the middle span instead.
        const std::int64_t firstShare = (std::int64_t(ix + 1) << 16) - l;
        const std::int64_t lastShare = r - (std::int64_t(ixr) << 16);
        int middleStart = ix + 1;
        if (firstShare == 65536)
            middleStart = ix;
        else
            spans.addSpan(ix, 1, y, coverage(firstShare));
        spans.addSpan(middleStart, ixr - middleStart, y, coverage(65536));
        if (lastShare != 0)
            spans.addSpan(ixr, 1, y, coverage(lastShare));
    }
}

// x of the edge from p to q at height y (p.y < q.y).
double edgeX(P p, P q, double y)
{
    // A horizontal edge has no slope to divide by, so it answers with the end on the side of y.
    if (q.y == p.y)
        return y <= p.y ? p.x : q.x;
    return p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
}

// A tilted rectangle given by its four corners, top.y <= left.y, right.y <= bottom.y.
void rasterizeTilted(P top, P left, P right, P bottom, const Rect &clip, bool antialiased, SpanBuffer &spans)
{
    auto leftX = [&](double y) { return y < left.y ? edgeX(top, left, y) : edgeX(left, bottom, y); };
    auto rightX = [&](double y) { return y < right.y ? edgeX(top, right, y) : edgeX(right, bottom, y); };

    const double yStart = std::max(top.y, double(clip.y1));
    // The clip's y2 is inclusive, so its lower border is y2 + 1.
    const double yEnd = std::min(bottom.y, double(clip.y2 + 1));
    if (!(yStart < yEnd))
        return;
    const int firstRow = int(std::floor(yStart));
    const int lastRow = int(std::ceil(yEnd)) - 1;

    if (!antialiased) {
        for (int y = firstRow; y <= lastRow; ++y) {
            const double centre = y + 0.5;
            if (centre < top.y || centre >= bottom.y)
                continue;
            // Takes pixels whose centre lies right of the left edge, up to and including the right
            // edge: 2.5 and 4.5 give columns 3 to 4. Two shapes sharing an edge thus neither
            // overlap nor leave a gap. The limits reach one past the clip on the far side, so a
            // row wholly outside it ends with x0 > x1.
            const int x0 = floorWithin(leftX(centre) + 0.5, clip.x1, clip.x2 + 1);
            const int x1 = floorWithin(rightX(centre) - 0.5, clip.x1 - 1, clip.x2);
            if (x0 <= x1)
                spans.addSpan(x0, x1 - x0 + 1, y, 255);
        }
        return;
    }

    for (int y = firstRow; y <= lastRow; ++y) {
        const double bandTop = std::max(yStart, double(y));
        const double bandBottom = std::min(yEnd, double(y + 1));
        if (!(bandTop < bandBottom))
            continue;
        // Sub-bands split where a side corner lies inside the band: within
        // each, both boundaries are straight.
        double cuts[4] = {bandTop, 0, 0, bandBottom};
        int cutCount = 1;
        // Taken in ascending y, so the cuts stay sorted. Two side corners at the same height make
        // a sub-band of zero height, which adds no area.
        for (double corner : {std::min(left.y, right.y), std::max(left.y, right.y)})
            if (corner > bandTop && corner < bandBottom)
                cuts[cutCount++] = corner;
        cuts[cutCount++] = bandBottom;

        struct SubBand {
            double top, bottom, lTop, lBottom, rTop, rBottom;
        } sub[3];
        double minL = 1e30, maxL = -1e30, minR = 1e30, maxR = -1e30;
        for (int i = 0; i + 1 < cutCount; ++i) {
            const double s0 = cuts[i];
            const double s1 = cuts[i + 1];
            // The middle decides which edge applies, so both ends of the sub-band are evaluated on
            // the same edge even when one end is the corner itself.
            const double mid = (s0 + s1) / 2;
            // Evaluate each boundary on the edge that is active inside the sub-band.
            auto onLeft = [&](double yy) { return mid < left.y ? edgeX(top, left, yy) : edgeX(left, bottom, yy); };
            auto onRight = [&](double yy) { return mid < right.y ? edgeX(top, right, yy) : edgeX(right, bottom, yy); };
            sub[i] = SubBand{s0, s1, onLeft(s0), onLeft(s1), onRight(s0), onRight(s1)};
            minL = std::min({minL, sub[i].lTop, sub[i].lBottom});
            maxL = std::max({maxL, sub[i].lTop, sub[i].lBottom});
            minR = std::min({minR, sub[i].rTop, sub[i].rBottom});
            maxR = std::max({maxR, sub[i].rTop, sub[i].rBottom});
        }
        const int subCount = cutCount - 1;
        const double bandHeight = bandBottom - bandTop;

        const int firstColumn = floorWithin(minL, clip.x1, clip.x2 + 1);
        // Negating around floorWithin gives a clamped ceiling. A right boundary reaching 8.1 ends
        // in column 8, one reaching exactly 8 in column 7.
        const int lastColumn = -floorWithin(-maxR, -(clip.x2 + 1), -(clip.x1 - 1)) - 1;
        // Columns wholly between the boundaries over the whole band.
        const int fullStart = std::max(-floorWithin(-maxL, -(clip.x2 + 1), -(clip.x1 - 1)), firstColumn);
        // With the left boundary spanning 2.3 to 3.6 and the right one 7.2 to 8.1, columns 4 to 6
        // are full, and 2, 3, 7 and 8 need their area computed.
        const int fullEnd = std::min(floorWithin(minR, clip.x1 - 1, clip.x2 + 1) - 1, lastColumn);

        // The area between the boundaries is what lies left of the right one minus what lies left
        // of the left one, summed over the sub-bands.
        auto partial = [&](int c) {
            double area = 0;
            for (int i = 0; i < subCount; ++i)
                area += intersectPixel(c, sub[i].top, sub[i].bottom, sub[i].rTop, sub[i].rBottom) -
                        intersectPixel(c, sub[i].top, sub[i].bottom, sub[i].lTop, sub[i].lBottom);
            spans.addSpan(c, 1, y, coverageOf(area));
        };
        // No column is full, as in a narrow shape or near a tip. One pass over all columns is
        // needed here, since the two side loops below could visit a column twice.
        if (fullStart > fullEnd) {
            for (int c = firstColumn; c <= lastColumn; ++c)
                partial(c);
            continue;
        }
        for (int c = firstColumn; c < fullStart; ++c)
            partial(c);
        // Full columns still carry the band height, which is below 1 where the shape starts or
        // ends within the row.
        spans.addSpan(fullStart, fullEnd - fullStart + 1, y, coverageOf(bandHeight));
        for (int c = fullEnd + 1; c <= lastColumn; ++c)
            partial(c);
    }
}

} // namespace

PointF snapTo26Dot6Grid(PointF p)
{
    return PointF(std::floor(p.x * 64.f) / 64.f, std::floor(p.y * 64.f) / 64.f);
}

// The edge moves linearly through the band, so the covered width averages to the ramp integral's
// difference over ub - ua. For x = 3, height 1 and an edge from 3 to 5, that is (1.5 - 0) / 2 =
// 0.75.
double intersectPixel(int x, double top, double bottom, double xTop, double xBottom)
{
    const double height = bottom - top;
    if (height <= 0)
        return 0;
    const double ua = xTop - x;
    const double ub = xBottom - x;
    // A nearly vertical edge would divide by almost zero; its covered width is constant, so it is
    // used directly.
    if (std::fabs(ub - ua) < 1e-12)
        return height * std::clamp(ua, 0.0, 1.0);
    return height * (rampIntegral(ub) - rampIntegral(ua)) / (ub - ua);
}

void rasterizeThickLine(PointF a, PointF b, float relativeWidth, const Rect &clip, bool antialiased, SpanBuffer &spans)
{
    rasterizeThickLine(a, b, relativeWidth, clip, clip, antialiased, spans);
}

void rasterizeThickLine(PointF a, PointF b, float relativeWidth, const Rect &bounds, const Rect &clip, bool antialiased,
                        SpanBuffer &spans)
{
    if (clip.isEmpty() || bounds.isEmpty() || relativeWidth == 0.f || a == b)
        return;

    // Clip the centre line to the bounds widened by half the line width.
    const float ox = relativeWidth * std::fabs(b.y - a.y) / 2;
    const float oy = relativeWidth * std::fabs(b.x - a.x) / 2;
    const float minX = bounds.x1 - ox, maxX = bounds.x2 + 1 + ox;
    const float minY = bounds.y1 - oy, maxY = bounds.y2 + 1 + oy;
    auto inside = [&](PointF p) { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; };
    if (!inside(a) || !inside(b)) {
        float t0 = 0.f, t1 = 1.f;
        const float d[2] = {b.x - a.x, b.y - a.y};
        const float start[2] = {a.x, a.y};
        const float lo[2] = {minX, minY};
        const float hi[2] = {maxX, maxY};
        // Narrows the parameter range [t0, t1] one axis at a time. A start of -10 with d = 40 and
        // limits 0 and 20 leaves 0.25 to 0.75. The swap handles lines running towards smaller
        // coordinates.
        for (int axis = 0; axis < 2; ++axis) {
            if (d[axis] == 0.f) {
                if (start[axis] <= lo[axis] || start[axis] >= hi[axis])
                    return;
                continue;
            }
            float ta = (lo[axis] - start[axis]) / d[axis];
            float tb = (hi[axis] - start[axis]) / d[axis];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (!(t0 < t1))
            return;
        const float fullLength = std::hypot(b.x - a.x, b.y - a.y);
        const PointF ca(a.x + t0 * d[0], a.y + t0 * d[1]);
        const PointF cb(a.x + t1 * d[0], a.y + t1 * d[1]);
        const float clippedLength = std::hypot(cb.x - ca.x, cb.y - ca.y);
        if (fuzzyIsNull(clippedLength))
            return;
        // The width is relative to the length, so a shorter line needs a larger factor: length 100
        // at 0.2 is 20 wide, and cut to length 50 it needs 0.4.
        relativeWidth = relativeWidth * fullLength / clippedLength;
        a = ca;
        b = cb;
    }
    if (!std::isfinite(relativeWidth) || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y))
        return;

    // Lines horizontal at 1/64 precision are drawn as their vertical equivalent.
    if (int(64.f * (b.y - a.y)) == 0) {
        // Length and width change places about the midpoint. A line from (0, 10) to (40, 10) at
        // 0.25 becomes (20, 5) to (20, 15) at 4, which is again 40 wide and 10 high. Its x values
        // are now equal, so the upright branch below takes it.
        const PointF mid((a.x + b.x) / 2, (a.y + b.y) / 2);
        const float half = relativeWidth * std::fabs(b.x - a.x) / 2;
        a = PointF(mid.x, mid.y - half);
        b = PointF(mid.x, mid.y + half);
        relativeWidth = 1.f / relativeWidth;
    }

    if (int(64.f * (b.x - a.x)) == 0) {
        if (b.y < a.y)
            std::swap(a, b);
        const float halfWidth = (b.y - a.y) * relativeWidth / 2;
        const double left = std::clamp(double(a.x - halfWidth), double(clip.x1), double(clip.x2 + 1));
        const double right = std::clamp(double(a.x + halfWidth), double(clip.x1), double(clip.x2 + 1));
        const double top = std::clamp(double(a.y), double(clip.y1), double(clip.y2 + 1));
        const double bottom = std::clamp(double(b.y), double(clip.y1), double(clip.y2 + 1));
        // Also catches boxes wholly outside the clip, whose opposite sides were clamped to the
        // same border.
        if (int(64 * (right - left)) == 0 || int(64 * (bottom - top)) == 0)
            return;
        rasterizeUpright(left, right, top, bottom, antialiased, spans);
        return;
    }

    if (b.y < a.y)
        std::swap(a, b);
    // Half the width along the normal: (dy, -dx) is as long as the line, so scaling it by
    // relativeWidth / 2 gives the offset from the centre line to each long side.
    const PointF p(relativeWidth / 2 * (b.y - a.y), -relativeWidth / 2 * (b.x - a.x));
    PointF corners[4] = {snapTo26Dot6Grid(PointF(a.x + p.x, a.y + p.y)), snapTo26Dot6Grid(PointF(a.x - p.x, a.y - p.y)),
                         snapTo26Dot6Grid(PointF(b.x + p.x, b.y + p.y)),
                         snapTo26Dot6Grid(PointF(b.x - p.x, b.y - p.y))};
    // Finite inputs can still overflow in the products above, and a NaN would break the ordering
    // that std::sort relies on.
    for (const PointF &c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return;
    // The first and last corners in y are opposite each other, so the middle two are the side
    // corners and x tells left from right. Ties in y are broken by x, which keeps this true when
    // snapping leaves a side horizontal.
    std::sort(corners, corners + 4, [](PointF l, PointF r) { return l.y < r.y || (l.y == r.y && l.x < r.x); });
    P top{corners[0].x, corners[0].y};
    P bottom{corners[3].x, corners[3].y};
    P left{corners[1].x, corners[1].y};
    P right{corners[2].x, corners[2].y};
    if (right.x < left.x)
        std::swap(left, right);
    rasterizeTilted(top, left, right, bottom, clip, antialiased, spans);
}

} // namespace Oru::Private::Graphics
