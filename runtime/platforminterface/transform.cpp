/*
 * Builds, combines, applies and inverts 3x3 transforms for row vectors. Each operation looks at
 * the type tag first and touches just the cells that kind of matrix can have changed from the
 * identity. The tag must therefore never be lower than the matrix needs, or terms are silently
 * dropped. translate, rotate and scale append a step in place, while operator*, preTranslated and
 * inverted return new objects and leave their operands alone.
 */
#include "runtime/platforminterface/transform.h"

#include <algorithm>
#include <cmath>

#include "runtime/platforminterface/numeric.h"

namespace Oru::PlatformInterface {

namespace {

using Private::fuzzyIsNull;
using Private::testEqual;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFloatMax = 3.4028235e38f;

// Relies on Type being numbered from special to general. The larger tag is not enough for every
// combination, so rotate, scale and operator* handle the exceptions themselves.
Transform::Type maxType(Transform::Type a, Transform::Type b)
{
    return a > b ? a : b;
}

// Maps one point with the affine formula (dividing by w for projective
// transforms) and widens the bounds.
void mapMinMax(float x, float y, Transform::Type type, float &minX, float &maxX, float &minY, float &maxY,
               const GenericMatrix<3, 3, float> &m)
{
    float mx = m.m[0][0] * x + m.m[1][0] * y + m.m[2][0];
    float my = m.m[0][1] * x + m.m[1][1] * y + m.m[2][1];
    if (type == Transform::Project) {
        const float w = m.m[0][2] * x + m.m[1][2] * y + m.m[2][2];
        if (!testEqual(w, 1.f)) {
            mx /= w;
            my /= w;
        }
    }
    minX = std::min(minX, mx);
    maxX = std::max(maxX, mx);
    minY = std::min(minY, my);
    maxY = std::max(maxY, my);
}

} // namespace

Transform::Transform() : m_matrix{{{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}}}, m_type(Identity) {}

// The tag is stored without checking it against the values; one that is too low makes later
// operations ignore cells.
Transform::Transform(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32, float m33,
                     Type type)
    : m_matrix{{{m11, m12, m13}, {m21, m22, m23}, {m31, m32, m33}}}, m_type(type)
{
}

Transform Transform::fromTranslation(float dx, float dy)
{
    Transform t;
    // The comparison is exact, so even a shift of 1/65536 keeps its Translate tag and is not lost
    // in a product.
    if (dx == 0.f && dy == 0.f)
        return t;
    t.m_matrix.m[2][0] = dx;
    t.m_matrix.m[2][1] = dy;
    t.m_type = Translate;
    return t;
}

Transform Transform::fromScale(float sx, float sy)
{
    Transform t;
    if (testEqual(sx, 1.f) && testEqual(sy, 1.f))
        return t;
    t.m_matrix.m[0][0] = sx;
    t.m_matrix.m[1][1] = sy;
    // Equal factors get their own tag because a uniform scale keeps right angles when combined
    // with a rotation, in either order.
    t.m_type = testEqual(sx, sy) ? UniformScale : Scale;
    return t;
}

Transform &Transform::translate(float dx, float dy)
{
    if (dx == 0.f && dy == 0.f)
        return *this;
    auto &m = m_matrix.m;
    // In a projective matrix x and y are divided by w afterwards, so the shift has to be
    // multiplied by w first; that adds the third column times dx and dy to every row. With w fixed
    // at 1 this shrinks to the last row.
    if (m_type == Project) {
        m[0][0] += m[0][2] * dx;
        m[0][1] += m[0][2] * dy;
        m[1][0] += m[1][2] * dx;
        m[1][1] += m[1][2] * dy;
        m[2][0] += m[2][2] * dx;
        m[2][1] += m[2][2] * dy;
    } else {
        m[2][0] += dx;
        m[2][1] += dy;
    }
    if (m_type == Identity)
        m_type = Translate;
    return *this;
}

Transform Transform::preTranslated(float dx, float dy) const
{
    if (dx == 0.f && dy == 0.f)
        return *this;
    // The shift is the left factor, so it passes through this transform: with a scale of 2, a
    // shift of 3 takes x = 5 to 16, where translate would give 13.
    return fromTranslation(dx, dy) * *this;
}

// Appends a rotation by multiplying with the rows (c, s) and (-s, c). A turn of 90 degrees takes
// (10, 0) to (0, 10), which is clockwise when y points down.
Transform &Transform::rotate(float degrees)
{
    float c;
    float s;
    // Quarter and half turns stay exact: no trigonometry for them.
    if (testEqual(degrees, 90.f) || testEqual(degrees, -270.f)) {
        c = 0.f;
        s = 1.f;
    } else if (testEqual(degrees, 270.f) || testEqual(degrees, -90.f)) {
        c = 0.f;
        s = -1.f;
    } else if (testEqual(degrees, 180.f)) {
        c = -1.f;
        s = 0.f;
    } else {
        const float radians = degrees * kDegreesToRadians;
        c = std::cos(radians);
        s = std::sin(radians);
    }

    auto &m = m_matrix.m;
    // Both old offsets are saved first, since the new x would otherwise leak into the calculation
    // of y.
    const float dx = m[2][0];
    const float dy = m[2][1];
    m[2][0] = c * dx - s * dy;
    m[2][1] = s * dx + c * dy;
    if (m_type >= Rotate) {
        const float m11 = m[0][0], m12 = m[0][1], m21 = m[1][0], m22 = m[1][1];
        m[0][0] = c * m11 - s * m12;
        m[0][1] = s * m11 + c * m12;
        m[1][0] = c * m21 - s * m22;
        m[1][1] = s * m21 + c * m22;
    } else if (m_type >= UniformScale) {
        // Up to Scale the off-diagonal cells are zero, so two products per row are enough.
        const float m11 = m[0][0], m22 = m[1][1];
        m[0][0] = c * m11;
        m[0][1] = s * m11;
        m[1][0] = -s * m22;
        m[1][1] = c * m22;
    } else {
        m[0][0] = c;
        m[0][1] = s;
        m[1][0] = -s;
        m[1][1] = c;
    }
    // A rotation after an uneven scale gives ScaleRotate; after a uniform one it stays a plain
    // Rotate, which thus covers rotation with uniform scaling.
    m_type = m_type == Scale ? ScaleRotate : maxType(m_type, Rotate);
    return *this;
}

Transform &Transform::scale(float sx, float sy)
{
    if (testEqual(sx, 1.f) && testEqual(sy, 1.f))
        return *this;
    auto &m = m_matrix.m;
    // The diagonal is still 1, 1 here, so the factors can be assigned instead of multiplied.
    if (m_type <= Translate) {
        m[0][0] = sx;
        m[1][1] = sy;
    } else if (m_type <= Scale) {
        m[0][0] *= sx;
        m[1][1] *= sy;
    } else {
        m[0][0] *= sx;
        m[1][0] *= sx;
        m[0][1] *= sy;
        m[1][1] *= sy;
    }
    // The step comes after the existing transform, so the offset grows too: a shift of 10 followed
    // by a scale of 2 is a shift of 20.
    m[2][0] *= sx;
    m[2][1] *= sy;
    const bool uniform = testEqual(sx, sy);
    // Stretching a rotated shape unevenly along the device axes can destroy its right angles,
    // which calls for Shear.
    if (m_type == Rotate && !uniform)
        m_type = Shear;
    else
        m_type = maxType(m_type, uniform ? UniformScale : Scale);
    return *this;
}

Transform Transform::operator*(const Transform &o) const
{
    if (m_type == Identity)
        return o;
    if (o.m_type == Identity)
        return *this;
    const Type t = maxType(m_type, o.m_type);
    const auto &a = m_matrix.m;
    const auto &b = o.m_matrix.m;

    // Identities have returned above, so both sides are translations here. Opposite shifts add up
    // to zero and come back from fromTranslation tagged Identity.
    if (t == Translate)
        return fromTranslation(a[2][0] + b[2][0], a[2][1] + b[2][1]);

    if (t <= Scale) {
        // r starts as the identity, so the cells not written below already hold the right values.
        Transform r;
        r.m_matrix.m[0][0] = a[0][0] * b[0][0];
        r.m_matrix.m[1][1] = a[1][1] * b[1][1];
        r.m_matrix.m[2][0] = b[0][0] * a[2][0] + b[2][0];
        r.m_matrix.m[2][1] = b[1][1] * a[2][1] + b[2][1];
        r.m_type = t;
        return r;
    }

    if (t <= Shear) {
        Transform r;
        auto &m = r.m_matrix.m;
        m[0][0] = a[0][0] * b[0][0] + a[0][1] * b[1][0];
        m[0][1] = a[0][0] * b[0][1] + a[0][1] * b[1][1];
        m[1][0] = a[1][0] * b[0][0] + a[1][1] * b[1][0];
        m[1][1] = a[1][0] * b[0][1] + a[1][1] * b[1][1];
        m[2][0] = b[0][0] * a[2][0] + b[1][0] * a[2][1] + b[2][0];
        m[2][1] = b[0][1] * a[2][0] + b[1][1] * a[2][1] + b[2][1];
        // An uneven scale on the right of a rotation can skew the axes, hence Shear. In the
        // opposite order the axes stay perpendicular, and Scale followed by Rotate becomes
        // ScaleRotate instead of the larger tag, Rotate.
        if (m_type >= Rotate && (o.m_type == Scale || o.m_type == ScaleRotate))
            r.m_type = Shear;
        else if (m_type == Scale && o.m_type == Rotate)
            r.m_type = ScaleRotate;
        else
            r.m_type = t;
        return r;
    }

    // At least one side is projective, so the third column takes part and the full product is
    // needed. The tag stays Project even if the result happens to be affine.
    Transform r = *this;
    r.m_matrix *= o.m_matrix;
    r.m_type = Project;
    return r;
}

PointF Transform::map(PointF p) const
{
    const auto &m = m_matrix.m;
    if (m_type <= Translate)
        return PointF(p.x + m[2][0], p.y + m[2][1]);
    if (m_type <= Scale)
        return PointF(m[0][0] * p.x + m[2][0], m[1][1] * p.y + m[2][1]);
    float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0];
    float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1];
    if (m_type == Project) {
        const float w = m[0][2] * p.x + m[1][2] * p.y + m[2][2];
        if (!testEqual(w, 1.f)) {
            x /= w;
            y /= w;
        }
    }
    return PointF(x, y);
}

// Returns an axis-parallel rectangle. Up to Scale this is the exact image; for the other types it
// is the bounding box of the four mapped corners, which may cover more than the shape itself.
RectF Transform::map(const RectF &r) const
{
    const auto &m = m_matrix.m;
    if (m_type <= Translate)
        return RectF(r.x + m[2][0], r.y + m[2][1], r.width, r.height);
    if (m_type <= Scale) {
        RectF out(m[0][0] * r.x + m[2][0], m[1][1] * r.y + m[2][1], m[0][0] * r.width, m[1][1] * r.height);
        // A negative factor mirrors the rectangle, so the edge is moved to keep the size positive:
        // x = 10, width 20 scaled by -1 gives x = -10, width -20, then x = -30, width 20.
        if (out.width < 0) {
            out.x += out.width;
            out.width = -out.width;
        }
        if (out.height < 0) {
            out.y += out.height;
            out.height = -out.height;
        }
        return out;
    }
    // The bounds start inside out, so the first corner replaces all four.
    float minX = kFloatMax, maxX = -kFloatMax, minY = kFloatMax, maxY = -kFloatMax;
    mapMinMax(r.x, r.y, m_type, minX, maxX, minY, maxY, m_matrix);
    mapMinMax(r.x + r.width, r.y, m_type, minX, maxX, minY, maxY, m_matrix);
    mapMinMax(r.x + r.width, r.y + r.height, m_type, minX, maxX, minY, maxY, m_matrix);
    mapMinMax(r.x, r.y + r.height, m_type, minX, maxX, minY, maxY, m_matrix);
    return RectF(minX, minY, maxX - minX, maxY - minY);
}

// Uses the shortest formula the tag permits. r begins as the identity and is filled in after the
// determinant test, so a degenerate matrix leaves it untouched. A translation can be inverted
// without such a test.
Transform Transform::inverted(bool *invertible) const
{
    bool ok = true;
    Transform r;
    const auto &m = m_matrix.m;
    if (m_type <= Translate) {
        r = fromTranslation(-m[2][0], -m[2][1]);
    } else if (m_type <= Scale) {
        const float det = m[0][0] * m[1][1];
        if (fuzzyIsNull(det)) {
            ok = false;
        } else {
            // A scale of 2 with offset 10 has determinant 4, so the inverse scales by 2 / 4 = 0.5
            // and shifts by -2 * 10 / 4 = -5; x = 5 maps to 20 and back to 5.
            const float inv = 1.f / det;
            r.m_matrix.m[0][0] = m[1][1] * inv;
            r.m_matrix.m[1][1] = m[0][0] * inv;
            r.m_matrix.m[2][0] = -m[1][1] * m[2][0] * inv;
            r.m_matrix.m[2][1] = -m[0][0] * m[2][1] * inv;
            r.m_type = m_type;
        }
    } else {
        // Cofactors of the full matrix; the adjugate is their transpose.
        const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
        if (fuzzyIsNull(det)) {
            ok = false;
        } else {
            const float inv = 1.f / det;
            auto &o = r.m_matrix.m;
            o[0][0] = c00 * inv;
            o[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
            o[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
            o[1][0] = c01 * inv;
            o[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
            o[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
            o[2][0] = c02 * inv;
            o[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
            o[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
            // Restores the exact affine column that rounding may have disturbed, because
            // operations on tags below Project never read it.
            if (m_type != Project) {
                o[0][2] = 0.f;
                o[1][2] = 0.f;
                o[2][2] = 1.f;
            }
            r.m_type = m_type;
        }
    }
    // Callers that don't need the answer may pass null.
    if (invertible)
        *invertible = ok;
    return r;
}

} // namespace Oru::PlatformInterface
