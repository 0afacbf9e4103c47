/*
 * Works out the half-open pixel rectangles that bound drawing and takes points through 3x3
 * matrices in double precision. clipOf gives a command's starting rectangle, and clipToMapped
 * shrinks it to the pixels a mapped rectangle can touch by sending the corners through mapPoint.
 * invert yields the mapping in the opposite direction. Nothing here keeps state, and outputs count
 * only when the result is true.
 */
#include "standins/gpu/geometry.h"

#include <algorithm>
#include <cmath>

namespace VexaSim::Detail {

// Disjoint rectangles leave an inverted clip, which empty() reports: 0..10 with 20..30 gives x0 =
// 20 and x1 = 10.
void Clip::intersect(int ax0, int ay0, int ax1, int ay1)
{
    x0 = std::max(x0, ax0);
    y0 = std::max(y0, ay0);
    x1 = std::min(x1, ax1);
    y1 = std::min(y1, ay1);
}

Clip clipOf(const Command &c)
{
    Clip clip{0, 0, c.target.width, c.target.height};
    if (c.scissorEnabled)
        clip.intersect(c.scissor.x, c.scissor.y, c.scissor.x + c.scissor.width, c.scissor.y + c.scissor.height);
    return clip;
}

bool isAffine(const vexa_matrix_t &m)
{
    // Exact comparison: with this row, w in mapPoint is exactly 1 for finite points.
    return m.m[2][0] == 0 && m.m[2][1] == 0 && m.m[2][2] == 1;
}

// Maps (x, y); false when the point falls behind the projection.
bool mapPoint(const vexa_matrix_t &m, double x, double y, double &outX, double &outY)
{
    const double w = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2];
    // Written as a negation so that a NaN w is rejected too.
    if (!(w > 1e-9))
        return false;
    outX = (m.m[0][0] * x + m.m[0][1] * y + m.m[0][2]) / w;
    outY = (m.m[1][0] * x + m.m[1][1] * y + m.m[1][2]) / w;
    return std::isfinite(outX) && std::isfinite(outY);
}

// Narrows the clip to the bounding box of the mapped rectangle; false when
// the mapping cannot bound it (points behind the projection).
bool clipToMapped(Clip &clip, const vexa_matrix_t &m, double x0, double y0, double x1, double y1, int margin)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    // Corners are enough: while w stays positive at all four, the mapped rectangle lies inside
    // their hull.
    for (double x : xs)
        for (double y : ys) {
            double mx, my;
            if (!mapPoint(m, x, y, mx, my))
                return false;
            minX = std::min(minX, mx);
            minY = std::min(minY, my);
            maxX = std::max(maxX, mx);
            maxY = std::max(maxY, my);
        }
    // Clamping before the cast keeps the conversion to int defined and leaves room for the margin.
    const auto limit = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    clip.intersect(limit(std::floor(minX)) - margin, limit(std::floor(minY)) - margin, limit(std::ceil(maxX)) + margin,
                   limit(std::ceil(maxY)) + margin);
    return true;
}

bool invert(const vexa_matrix_t &m, double inv[3][3])
{
    const double a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const double d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const double g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The threshold is absolute, so a scale of 1e-7 on both axes (determinant 1e-14) counts as
    // singular; inv is then left unwritten.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    inv[0][0] = (e * i - f * h) / det;
    inv[0][1] = (c * h - b * i) / det;
    inv[0][2] = (b * f - c * e) / det;
    inv[1][0] = (f * g - d * i) / det;
    inv[1][1] = (a * i - c * g) / det;
    inv[1][2] = (c * d - a * f) / det;
    inv[2][0] = (d * h - e * g) / det;
    inv[2][1] = (b * g - a * h) / det;
    inv[2][2] = (a * e - b * d) / det;
    return true;
}

} // namespace VexaSim::Detail
