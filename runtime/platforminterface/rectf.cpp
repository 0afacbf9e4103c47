/*
 * Tests and intersects float rectangles by turning each axis into an ordered low-to-high span, so
 * negative sizes need no special cases afterwards. A span whose ends test equal has no extent and
 * yields neither containment nor intersection. Rounding out to pixels uses the stored position and
 * size directly.
 */
#include "runtime/platforminterface/rectf.h"

#include <algorithm>
#include <cmath>

namespace Oru::PlatformInterface {

namespace {

struct Span {
    float low, high;
};

Span horizontal(const RectF &r)
{
    return r.width < 0 ? Span{r.x + r.width, r.x} : Span{r.x, r.x + r.width};
}

Span vertical(const RectF &r)
{
    return r.height < 0 ? Span{r.y + r.height, r.y} : Span{r.y, r.y + r.height};
}

bool degenerate(Span s)
{
    return Private::testEqual(s.low, s.high);
}

} // namespace

bool RectF::contains(PointF p) const
{
    const Span h = horizontal(*this);
    if (degenerate(h) || p.x < h.low || p.x > h.high)
        return false;
    const Span v = vertical(*this);
    if (degenerate(v) || p.y < v.low || p.y > v.high)
        return false;
    return true;
}

RectF RectF::operator&(const RectF &r) const
{
    const Span h1 = horizontal(*this), v1 = vertical(*this);
    const Span h2 = horizontal(r), v2 = vertical(r);
    if (degenerate(h1) || degenerate(v1) || degenerate(h2) || degenerate(v2))
        return RectF();
    // Equality also rejects, so spans 0..2 and 2..4, which share an edge but no area, give the
    // empty result.
    if (h1.low >= h2.high || h1.high <= h2.low || v1.low >= v2.high || v1.high <= v2.low)
        return RectF();
    const float left = std::max(h1.low, h2.low);
    const float top = std::max(v1.low, v2.low);
    return RectF(left, top, std::min(h1.high, h2.high) - left, std::min(v1.high, v2.high) - top);
}

Rect RectF::toAlignedRect() const
{
    using Private::saturateToInt16;
    // The integer corners are inclusive, hence the minus one: x 0.5 with width 2 ends at 2.5,
    // rounds up to 3 and gives last pixel 2.
    return Rect(saturateToInt16(std::floor(x)), saturateToInt16(std::floor(y)),
                saturateToInt16(double(std::ceil(x + width)) - 1.0),
                saturateToInt16(double(std::ceil(y + height)) - 1.0));
}

} // namespace Oru::PlatformInterface
