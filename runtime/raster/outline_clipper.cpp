#include "runtime/raster/outline_clipper.h"

#include <algorithm>
#include <limits>

#include "runtime/platforminterface/numeric.h"

namespace Oru::Private::Graphics {

namespace {

constexpr char tagOn = FT_CURVE_TAG_ON;
constexpr char tagConic = FT_CURVE_TAG_CONIC;
constexpr char tagCubic = FT_CURVE_TAG_CUBIC;

// Halvings of one curve at most (its pieces are then 4^-24 as far from their
// chords, which no coordinate a float holds can outlast in pixels but the
// absurd; those pieces are taken as lines).
constexpr int deepestHalving = 24;
// How far (in pixels, along x or y) a curve's second differences may reach
// for its piece to count as straight: the curve then strays at most about
// 1/20 pixel from its chord.
constexpr double flatDifference = 1.0 / 16;

} // namespace

OutlineClipper::OutlineClipper(const OutlineClipBox &box, PointSink sink, void *user)
    : m_left(double(box.left)), m_top(double(box.top)), m_right(double(box.right)), m_bottom(double(box.bottom)),
      m_sink(sink), m_user(user)
{
}

OutlineClipper::OutlineClipper(const OutlineClipBox &box, ExactPointSink sink, void *user)
    : m_left(double(box.left)), m_top(double(box.top)), m_right(double(box.right)), m_bottom(double(box.bottom)),
      m_exactSink(sink), m_user(user)
{
}

OutlineClipper::Vector OutlineClipper::fromPoint(PlatformInterface::PointF p)
{
    constexpr double largest = std::numeric_limits<float>::max();
    auto finite = [](float v) { return v == v ? clampBetween(-largest, double(v), largest) : 0.0; };
    return Vector{finite(p.x), finite(p.y)};
}

bool OutlineClipper::isInside(Vector p) const
{
    return p.x >= m_left && p.x <= m_right && p.y >= m_top && p.y <= m_bottom;
}

OutlineClipper::Vector OutlineClipper::clamped(Vector p) const
{
    return Vector{clampBetween(m_left, p.x, m_right), clampBetween(m_top, p.y, m_bottom)};
}

FT_Vector OutlineClipper::to26Dot6(Vector p) const
{
    return FT_Vector{roundNearest(p.x * 64), roundNearest(p.y * 64)};
}

void OutlineClipper::emit(Vector p, char tag)
{
    if (m_exactSink) {
        m_exactSink(m_user, p.x, p.y, tag);
        return;
    }
    const FT_Vector point = to26Dot6(p);
    if (tag == tagOn)
        m_last = point;
    m_sink(m_user, point, tag);
}

void OutlineClipper::moveTo(PlatformInterface::PointF p)
{
    m_start = m_current = fromPoint(p);
    m_exactLast = clamped(m_start);
    m_hasLast = true;
    emit(m_exactLast, tagOn);
}

void OutlineClipper::emitOn(Vector p)
{
    const Vector point = clamped(p);
    if (m_hasLast) {
        // Repeats are judged as the sink gets the points.
        bool repeated = point.x == m_exactLast.x && point.y == m_exactLast.y;
        if (!m_exactSink) {
            const FT_Vector rounded = to26Dot6(point);
            repeated = rounded.x == m_last.x && rounded.y == m_last.y;
        }
        if (repeated)
            return;
    }
    m_exactLast = point;
    m_hasLast = true;
    emit(point, tagOn);
}

void OutlineClipper::lineTo(PlatformInterface::PointF p)
{
    const Vector to = fromPoint(p);
    clipLine(m_current, to, true);
    m_current = to;
}

void OutlineClipper::closeContour()
{
    clipLine(m_current, m_start, false);
    m_current = m_start;
}

void OutlineClipper::clipLine(Vector a, Vector b, bool withEnd)
{
    if (!isInside(a) || !isInside(b)) {
        // Between two crossings the edge stays on one side of each of the
        // box's four lines, so its projection is the straight line between
        // the projections of the crossings.
        struct Crossing {
            double t;
            Vector p;
        };
        Crossing crossings[4];
        int count = 0;
        // The crossing lies on the side; its other coordinate is taken from
        // the nearer end, which a far end would drown in rounding.
        auto cross = [&](double from, double to, double side, bool onVertical) {
            if ((from < side) == (to < side))
                return;
            const double t = (side - from) / (to - from);
            const double otherA = onVertical ? a.y : a.x;
            const double otherB = onVertical ? b.y : b.x;
            const double other = t <= 0.5 ? otherA + t * (otherB - otherA)
                                          : otherB + (to - side) / (to - from) * (otherA - otherB);
            crossings[count++] = Crossing{t, onVertical ? Vector{side, other} : Vector{other, side}};
        };
        cross(a.x, b.x, m_left, true);
        cross(a.x, b.x, m_right, true);
        cross(a.y, b.y, m_top, false);
        cross(a.y, b.y, m_bottom, false);
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && crossings[j].t < crossings[j - 1].t; --j) {
                const Crossing c = crossings[j];
                crossings[j] = crossings[j - 1];
                crossings[j - 1] = c;
            }
        for (int i = 0; i < count; ++i)
            emitOn(crossings[i].p);
    }
    if (withEnd)
        emitOn(b);
}

void OutlineClipper::conicTo(PlatformInterface::PointF control, PlatformInterface::PointF p)
{
    const Vector points[3] = {m_current, fromPoint(control), fromPoint(p)};
    clipCurve(points, 2);
    m_current = points[2];
}

void OutlineClipper::cubicTo(PlatformInterface::PointF control1, PlatformInterface::PointF control2,
                             PlatformInterface::PointF p)
{
    const Vector points[4] = {m_current, fromPoint(control1), fromPoint(control2), fromPoint(p)};
    clipCurve(points, 3);
    m_current = points[3];
}

void OutlineClipper::clipCurve(const Vector *points, int degree)
{
    // The pieces still to do lie on a stack, each sharing its end point with
    // the next: the piece on top is arc[0..degree], from its start
    // arc[degree] back to its end arc[0]. Halving it leaves its second half
    // in place and puts its first half on top.
    Vector stack[3 * deepestHalving + 4];
    int halvings[deepestHalving + 1];
    Vector *arc = stack;
    for (int i = 0; i <= degree; ++i)
        arc[i] = points[degree - i];
    int level = 0;
    halvings[0] = 0;
    for (;;) {
        double minX = arc[0].x, maxX = arc[0].x, minY = arc[0].y, maxY = arc[0].y;
        for (int i = 1; i <= degree; ++i) {
            minX = arc[i].x < minX ? arc[i].x : minX;
            maxX = arc[i].x > maxX ? arc[i].x : maxX;
            minY = arc[i].y < minY ? arc[i].y : minY;
            maxY = arc[i].y > maxY ? arc[i].y : maxY;
        }
        if (minX >= m_left && maxX <= m_right && minY >= m_top && maxY <= m_bottom) {
            // The curve lies inside its control points: all of it is kept.
            for (int i = degree - 1; i > 0; --i)
                emit(arc[i], degree == 2 ? tagConic : tagCubic);
            m_exactLast = arc[0];
            m_hasLast = true;
            emit(arc[0], tagOn);
        } else {
            double bend = 0;
            for (int i = 0; i + 2 <= degree; ++i) {
                const double dx = arc[i].x - 2 * arc[i + 1].x + arc[i + 2].x;
                const double dy = arc[i].y - 2 * arc[i + 1].y + arc[i + 2].y;
                bend = std::max({bend, dx < 0 ? -dx : dx, dy < 0 ? -dy : dy});
            }
            const bool beyondOneSide = maxX < m_left || minX > m_right || maxY < m_top || minY > m_bottom;
            if (!beyondOneSide && bend > flatDifference && halvings[level] < deepestHalving) {
                if (degree == 2) {
                    arc[4] = arc[2];
                    const double ax = arc[0].x + arc[1].x, bx = arc[1].x + arc[2].x;
                    const double ay = arc[0].y + arc[1].y, by = arc[1].y + arc[2].y;
                    arc[3] = Vector{bx / 2, by / 2};
                    arc[1] = Vector{ax / 2, ay / 2};
                    arc[2] = Vector{(ax + bx) / 4, (ay + by) / 4};
                } else {
                    arc[6] = arc[3];
                    double a = arc[0].x + arc[1].x, b = arc[1].x + arc[2].x, c = arc[2].x + arc[3].x;
                    arc[5].x = c / 2;
                    c += b;
                    arc[4].x = c / 4;
                    arc[1].x = a / 2;
                    a += b;
                    arc[2].x = a / 4;
                    arc[3].x = (a + c) / 8;
                    a = arc[0].y + arc[1].y;
                    b = arc[1].y + arc[2].y;
                    c = arc[2].y + arc[3].y;
                    arc[5].y = c / 2;
                    c += b;
                    arc[4].y = c / 4;
                    arc[1].y = a / 2;
                    a += b;
                    arc[2].y = a / 4;
                    arc[3].y = (a + c) / 8;
                }
                halvings[level + 1] = ++halvings[level];
                ++level;
                arc += degree;
                continue;
            }
            // Beyond one side (its projection runs along that side between
            // the projections of its ends, as its chord's does) or straight.
            clipLine(arc[degree], arc[0], true);
        }
        if (level == 0)
            break;
        --level;
        arc -= degree;
    }
}

} // namespace Oru::Private::Graphics
