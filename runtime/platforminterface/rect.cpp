/*
 * Implements the integer rectangle's containment, overlap, union and intersection by widening the
 * corners to int edges and ordering them first. Where two rectangles are combined, null ones are
 * dealt with before that: they intersect nothing and leave a union unchanged. Moving a rectangle
 * skips the ordering and shifts the stored corners as they are.
 */
#include "runtime/platforminterface/rect.h"

#include <algorithm>

namespace Oru::PlatformInterface {

namespace {

struct Edges {
    int left, top, right, bottom;
};

Edges normalised(const Rect &r)
{
    // Edges are inclusive, so right = left - 1 means zero width and must not swap: 5..4 stays
    // empty, while 5..2 becomes 2..5.
    Edges e{r.x1, r.y1, r.x2, r.y2};
    if (e.right < e.left - 1)
        std::swap(e.left, e.right);
    if (e.bottom < e.top - 1)
        std::swap(e.top, e.bottom);
    return e;
}

bool edgesIntersect(const Edges &a, const Edges &b)
{
    return !(b.right < a.left || a.right < b.left || b.bottom < a.top || a.bottom < b.top);
}

std::int16_t to16(int v)
{
    return static_cast<std::int16_t>(v);
}

} // namespace

// Corners are inclusive: x 10 with width 5 ends at 14, and with width 0 at 9.
Rect::Rect(Point topLeft, Size size)
    : x1(topLeft.x), y1(topLeft.y), x2(Private::saturateToInt16(topLeft.x + size.width - 1)),
      y2(Private::saturateToInt16(topLeft.y + size.height - 1))
{
}

Rect Rect::translated(Point p) const
{
    // Sums wrap in 16 bits here, unlike the saturating constructor: 32767 moved by 1 becomes
    // -32768.
    return Rect(to16(x1 + p.x), to16(y1 + p.y), to16(x2 + p.x), to16(y2 + p.y));
}

bool Rect::contains(Point p, bool proper) const
{
    const Edges e = normalised(*this);
    if (proper)
        return e.left < p.x && p.x < e.right && e.top < p.y && p.y < e.bottom;
    return e.left <= p.x && p.x <= e.right && e.top <= p.y && p.y <= e.bottom;
}

bool Rect::intersects(const Rect &r) const
{
    if (isNull() || r.isNull())
        return false;
    return edgesIntersect(normalised(*this), normalised(r));
}

Rect Rect::operator|(const Rect &r) const
{
    if (isNull())
        return r;
    if (r.isNull())
        return *this;
    const Edges a = normalised(*this);
    const Edges b = normalised(r);
    return Rect(to16(std::min(a.left, b.left)), to16(std::min(a.top, b.top)), to16(std::max(a.right, b.right)),
                to16(std::max(a.bottom, b.bottom)));
}

Rect Rect::operator&(const Rect &r) const
{
    if (isNull() || r.isNull())
        return Rect();
    const Edges a = normalised(*this);
    const Edges b = normalised(r);
    if (!edgesIntersect(a, b))
        return Rect();
    return Rect(to16(std::max(a.left, b.left)), to16(std::max(a.top, b.top)), to16(std::min(a.right, b.right)),
                to16(std::min(a.bottom, b.bottom)));
}

} // namespace Oru::PlatformInterface
