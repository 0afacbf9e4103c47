/*
 * Tests the 3x3 transform, its type tag and the generic matrix product. Points are treated as rows
 * multiplied from the left, so in a product the left factor acts first, and the in-place steps
 * append to what is already there. The tag names the kind of transform, so the tests check it next
 * to the numbers. Exact comparison is used where results must carry no rounding error, and
 * tolerances elsewhere.
 */
#include "runtime/platforminterface/transform.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Oru::PlatformInterface;

void expectPoint(PointF actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
}

TEST(TransformTest, DefaultIsIdentity)
{
    const Transform t;
    EXPECT_EQ(t.type(), Transform::Identity);
    expectPoint(t.map(PointF(3, -4)), 3, -4);
}

TEST(TransformTest, ConstructorsPickTheTag)
{
    // The tag follows the values, not the function called: a shift by 0 or a scale by 1 is an
    // identity.
    EXPECT_EQ(Transform::fromTranslation(0, 0).type(), Transform::Identity);
    EXPECT_EQ(Transform::fromTranslation(1, 0).type(), Transform::Translate);
    EXPECT_EQ(Transform::fromScale(2, 2).type(), Transform::UniformScale);
    EXPECT_EQ(Transform::fromScale(2, 3).type(), Transform::Scale);
    EXPECT_EQ(Transform::fromScale(1, 1).type(), Transform::Identity);
    EXPECT_EQ(Transform::fromScale(1, 1).m11(), 1.f);
}

TEST(TransformTest, QuarterTurnsAreExact)
{
    // Compared without tolerance: the float cosine of 90 degrees is not exactly zero, so quarter
    // turns cannot simply use the computed sine and cosine.
    Transform r;
    r.rotate(90);
    EXPECT_EQ(r.type(), Transform::Rotate);
    EXPECT_EQ(r.map(PointF(1, 0)).x, 0.f);
    EXPECT_EQ(r.map(PointF(1, 0)).y, 1.f);
    EXPECT_EQ(r.map(PointF(0, 1)).x, -1.f);
    EXPECT_EQ(r.map(PointF(0, 1)).y, 0.f);

    // The rotation acts after the shift: (0,0) goes to (10,0) and from there to (0,10).
    Transform t = Transform::fromTranslation(10, 0);
    t.rotate(90);
    EXPECT_EQ(t.map(PointF(0, 0)).x, 0.f);
    EXPECT_EQ(t.map(PointF(0, 0)).y, 10.f);

    Transform half;
    half.rotate(180);
    EXPECT_EQ(half.m11(), -1.f);
    EXPECT_EQ(half.m22(), -1.f);
    EXPECT_EQ(half.m12(), 0.f);

    Transform back;
    back.rotate(-90);
    EXPECT_EQ(back.map(PointF(1, 0)).y, -1.f);
    Transform same;
    // Turning by -270 must give the same exact result as turning by 90.
    same.rotate(-270);
    EXPECT_EQ(same.map(PointF(1, 0)).y, 1.f);
}

TEST(TransformTest, TagsOfComposedScaleAndRotation)
{
    // Order decides the tag. Scaling first and then rotating keeps the axes at right angles, while
    // unequal scaling after a rotation skews them and needs Shear. Equal factors skew nothing, so
    // the last case stays Rotate.
    Transform scaled = Transform::fromScale(2, 3);
    scaled.rotate(30);
    EXPECT_EQ(scaled.type(), Transform::ScaleRotate);

    Transform rotated;
    rotated.rotate(30);
    EXPECT_EQ((rotated * Transform::fromScale(2, 3)).type(), Transform::Shear);
    EXPECT_EQ((Transform::fromScale(2, 3) * rotated).type(), Transform::ScaleRotate);

    Transform inPlace;
    inPlace.rotate(30);
    inPlace.scale(2, 3);
    EXPECT_EQ(inPlace.type(), Transform::Shear);
    inPlace = Transform();
    inPlace.rotate(30);
    inPlace.scale(2, 2);
    EXPECT_EQ(inPlace.type(), Transform::Rotate);
}

TEST(TransformTest, ProductAppliesThisFirst)
{
    // (1,1) is shifted to (6,1) and then scaled to (12,3).
    const Transform t = Transform::fromTranslation(5, 0) * Transform::fromScale(2, 3);
    EXPECT_EQ(t.type(), Transform::Scale);
    expectPoint(t.map(PointF(1, 1)), 12, 3);
    // The opposite shifts cancel and the tag falls back to Identity, so it reflects the result and
    // not just the kinds of the factors.
    const Transform u = Transform::fromTranslation(5, 1) * Transform::fromTranslation(-5, -1);
    EXPECT_EQ(u.type(), Transform::Identity);
    const Transform i = Transform() * Transform::fromScale(2, 3);
    EXPECT_EQ(i.type(), Transform::Scale);
}

TEST(TransformTest, InPlaceStepsMatchProducts)
{
    // Each in-place call must equal a multiplication from the right, in the order of the calls.
    Transform a = Transform::fromScale(2, 3);
    a.rotate(37);
    a.translate(4, -7);
    a.scale(1.5f, 0.5f);
    Transform rotation;
    rotation.rotate(37);
    const Transform b = Transform::fromScale(2, 3) * rotation * Transform::fromTranslation(4, -7) *
                        Transform::fromScale(1.5f, 0.5f);
    for (const PointF p : {PointF(0, 0), PointF(1, 2), PointF(-30, 17)}) {
        expectPoint(a.map(p), b.map(p).x, b.map(p).y);
    }
    // This shift acts before the rest instead of after it: mapping (1,1) is the same as mapping
    // (4,5) with the original.
    const Transform pre = a.preTranslated(3, 4);
    expectPoint(pre.map(PointF(1, 1)), a.map(PointF(4, 5)).x, a.map(PointF(4, 5)).y);
}

TEST(TransformTest, ProjectiveTranslateAndMap)
{
    // The third column makes the divisor w = 0.001x + 0.002y + 1, so (100,0) is divided by 1.1.
    Transform p(1, 0, 0.001f, 0, 1, 0.002f, 0, 0, 1, Transform::Project);
    Transform moved = p;
    // The shift has to be weighted with w in the matrix; added to the offsets alone, it would be
    // scaled down by the later division.
    moved.translate(10, 20);
    const Transform product = p * Transform::fromTranslation(10, 20);
    for (const PointF q : {PointF(0, 0), PointF(100, 50), PointF(-20, 30)})
        expectPoint(moved.map(q), product.map(q).x, product.map(q).y);
    expectPoint(p.map(PointF(100, 0)), 100.f / 1.1f, 0.f);
}

TEST(TransformTest, DegenerateScaleIsNotInvertible)
{
    // Starts as true so that the call has to clear it. On failure the returned matrix is the
    // identity, not a partly computed inverse.
    bool invertible = true;
    const Transform inv = Transform::fromScale(0, 5).inverted(&invertible);
    EXPECT_FALSE(invertible);
    EXPECT_EQ(inv.type(), Transform::Identity);
    EXPECT_EQ(inv.m11(), 1.f);
    EXPECT_EQ(inv.m22(), 1.f);

    // No zero on the diagonal, but the determinant is 1 * 4 - 2 * 2 = 0.
    Transform flat(1, 2, 0, 2, 4, 0, 5, 5, 1, Transform::Shear);
    invertible = true;
    EXPECT_EQ(flat.inverted(&invertible).type(), Transform::Identity);
    EXPECT_FALSE(invertible);
}

TEST(TransformTest, MapRectWithNegativeScaleIsNormalised)
{
    // x from 1 to 4 becomes -8 to -2 and y from 1 to 5 becomes -5 to -1. The smaller ends have to
    // become the origin to keep the size positive.
    const RectF r = Transform::fromScale(-2, -1).map(RectF(1, 1, 3, 4));
    EXPECT_GE(r.width, 0.f);
    EXPECT_GE(r.height, 0.f);
    EXPECT_EQ(r, RectF(-8, -5, 6, 4));

    Transform rot;
    rot.rotate(90);
    // (x,y) goes to (-y,x), so width and height change places and the origin moves to x = -5.
    const RectF rr = rot.map(RectF(0, 0, 10, 5));
    EXPECT_EQ(rr, RectF(-5, 0, 5, 10));
    EXPECT_EQ(Transform::fromTranslation(2, 3).map(RectF(1, 1, 1, 1)), RectF(3, 4, 1, 1));
}

// Chains four random steps that can all be undone: scale factors stay at 0.2 or above, and the
// shear matrix has determinant 1. No step is projective.
Transform randomAffine(std::mt19937 &rng)
{
    std::uniform_real_distribution<float> angle(-360.f, 360.f);
    std::uniform_real_distribution<float> factor(0.2f, 4.f);
    std::uniform_real_distribution<float> offset(-500.f, 500.f);
    std::uniform_int_distribution<int> step(0, 3);
    Transform t;
    for (int i = 0; i < 4; ++i) {
        switch (step(rng)) {
        case 0:
            t.translate(offset(rng), offset(rng));
            break;
        case 1:
            t.rotate(angle(rng));
            break;
        case 2:
            t.scale(factor(rng), factor(rng));
            break;
        default:
            t = t * Transform(1, 0, 0, factor(rng) - 2.f, 1, 0, 0, 0, 1, Transform::Shear);
            break;
        }
    }
    return t;
}

TEST(TransformTest, RandomAffineTimesInverseIsIdentity)
{
    // The fixed seed repeats the same sequence on every run of a build, so the index in a failure
    // message identifies the transform.
    std::mt19937 rng(1234);
    for (int i = 0; i < 500; ++i) {
        const Transform t = randomAffine(rng);
        bool invertible = false;
        const Transform inv = t.inverted(&invertible);
        ASSERT_TRUE(invertible);
        EXPECT_EQ(inv.type(), t.type());
        // Checked from both sides, as the offsets go through different arithmetic in the two
        // orders.
        for (const Transform &product : {t * inv, inv * t}) {
            const auto &m = product.matrix().m;
            // Rounding errors in the offsets grow with their size, so the tolerance does too:
            // 0.002 without a shift, about 1 for a shift of 300 and 200.
            const float scale = 1.f + std::abs(t.dx()) + std::abs(t.dy());
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(m[r][c], r == c ? 1.f : 0.f, 2e-3f * scale) << i << " " << r << c;
        }
    }
}

TEST(TransformTest, ProjectiveInverseRoundTrips)
{
    const Transform p(1.2f, 0.1f, 0.0005f, -0.2f, 0.9f, 0.001f, 30, -12, 1, Transform::Project);
    bool invertible = false;
    const Transform inv = p.inverted(&invertible);
    ASSERT_TRUE(invertible);
    EXPECT_EQ(inv.type(), Transform::Project);
    // Compares points and not matrices, because mapping divides by w and a common factor in the
    // inverse would cancel out.
    const PointF q = inv.map(p.map(PointF(40, 25)));
    EXPECT_NEAR(q.x, 40.f, 1e-2f);
    EXPECT_NEAR(q.y, 25.f, 1e-2f);
}

TEST(GenericMatrixTest, SquareProductInPlace)
{
    GenericMatrix<4, 4, float> a{{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {1, 0, 0, 1}}};
    const GenericMatrix<4, 4, float> b{{{1, 0, 0, 0}, {3, 1, 0, 0}, {0, 0, 1, 5}, {0, 0, 0, 1}}};
    // Element [0][0] is 1 * 1 + 2 * 3 = 7 and [2][3] is 2 * 5 = 10. The opposite order would leave
    // 1 in [0][0], so the operand order is tested as well.
    a *= b;
    const float expected[4][4] = {{7, 2, 0, 0}, {3, 1, 0, 0}, {0, 0, 2, 10}, {1, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.m[r][c], expected[r][c]);
}

} // namespace
