// 3x3 float transform with a tag naming the most general kind of matrix it
// may hold; every operation dispatches on the tag so translations and
// axis-aligned scales stay cheap.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/genericmatrix.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rectf.h"

namespace Oru::PlatformInterface {

// Points are row vectors: x' = m11 x + m21 y + m31, y' = m12 x + m22 y + m32,
// w = m13 x + m23 y + m33.
class Transform
{
public:
    enum Type : std::uint8_t {
        Identity = 0,
        Translate = 1,
        UniformScale = 2,
        Scale = 3,
        Rotate = 4,
        ScaleRotate = 5,
        Shear = 6,
        Project = 7,
    };

    Transform();
    // Full matrix with the caller's tag (tags below Project need the third
    // column (0, 0, 1)).
    Transform(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32, float m33,
              Type type);

    static Transform fromTranslation(float dx, float dy);
    static Transform fromScale(float sx, float sy);

    // In-place operations apply the new step after the existing transform.
    Transform &translate(float dx, float dy);
    Transform &rotate(float degrees);
    Transform &scale(float sx, float sy);
    // The translation applied before this transform.
    Transform preTranslated(float dx, float dy) const;

    // First this, then o.
    Transform operator*(const Transform &o) const;

    PointF map(PointF p) const;
    RectF map(const RectF &r) const;
    // Degenerate transforms give the identity with *invertible false.
    Transform inverted(bool *invertible) const;

    Type type() const { return m_type; }
    float m11() const { return m_matrix.m[0][0]; }
    float m12() const { return m_matrix.m[0][1]; }
    float m13() const { return m_matrix.m[0][2]; }
    float m21() const { return m_matrix.m[1][0]; }
    float m22() const { return m_matrix.m[1][1]; }
    float m23() const { return m_matrix.m[1][2]; }
    float m31() const { return m_matrix.m[2][0]; }
    float m32() const { return m_matrix.m[2][1]; }
    float m33() const { return m_matrix.m[2][2]; }
    float dx() const { return m31(); }
    float dy() const { return m32(); }
    const GenericMatrix<3, 3, float> &matrix() const { return m_matrix; }

private:
    GenericMatrix<3, 3, float> m_matrix;
    Type m_type;
};

} // namespace Oru::PlatformInterface
