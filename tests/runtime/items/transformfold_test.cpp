/*
 * Folds linked transform elements into one transform and checks its type tag and the points it
 * maps. Each small element class returns a planar or spatial result from computeTransform(), and
 * fold() links the objects and calls transform() on the first. The link is stored in the element
 * itself, so an object that has been linked once keeps its follower. That is why the tests create
 * separate objects for separate lists.
 */
#include "runtime/items/transformbase.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

using namespace Oru::Private::Items;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Transform;

namespace {

// Turns about the origin by an angle in degrees. A turn by 90 takes (1, 0) to (0, 1), as the order
// test below relies on.
class Rotation : public TransformBase
{
public:
    explicit Rotation(float degrees) : m_degrees(degrees) {}
    TransformResult computeTransform() const override { return TransformResult::planar(Transform().rotate(m_degrees)); }

private:
    float m_degrees;
};

class Scale : public TransformBase
{
public:
    Scale(float sx, float sy) : m_sx(sx), m_sy(sy) {}
    TransformResult computeTransform() const override
    {
        return TransformResult::planar(Transform::fromScale(m_sx, m_sy));
    }

private:
    float m_sx, m_sy;
};

class Translation : public TransformBase
{
public:
    Translation(float dx, float dy) : m_dx(dx), m_dy(dy) {}
    TransformResult computeTransform() const override
    {
        return TransformResult::planar(Transform::fromTranslation(m_dx, m_dy));
    }

private:
    float m_dx, m_dy;
};

// A turn about the y axis seen with perspective from 1024 pixels away.
class AxisRotation : public TransformBase
{
public:
    explicit AxisRotation(float degrees) : m_degrees(degrees) {}
    TransformResult computeTransform() const override
    {
        const float radians = m_degrees * 3.14159265f / 180.f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        Matrix4x4 rotation{{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
        const Matrix4x4 perspective{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1.f / 1024}, {0, 0, 0, 1}}};
        // The turn has to come before the perspective. The perspective entry derives w = 1 - z /
        // 1024 from the depth, and a point of the flat item has no depth until it is turned.
        rotation *= perspective;
        return TransformResult::spatial(rotation);
    }

private:
    float m_degrees;
};

// Links the elements into one list and folds it.
Transform fold(std::initializer_list<TransformBase *> elements)
{
    // The list must not be empty, since front() is used without a check. Only the links between
    // neighbours are written: the last element keeps the link it had, so one already linked
    // elsewhere would pull its old followers into this fold.
    std::vector<TransformBase *> list(elements);
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        list[i]->setNextElement(list[i + 1]);
    return list.front()->transform();
}

// The tolerance is needed because the cosine of a quarter turn may not come out as exactly 0 in
// float arithmetic.
void expectMaps(const Transform &t, PointF from, PointF to)
{
    const PointF mapped = t.map(from);
    EXPECT_NEAR(mapped.x, to.x, 1e-3);
    EXPECT_NEAR(mapped.y, to.y, 1e-3);
}

} // namespace

TEST(TransformFold, TagsFollowTheValues)
{
    Rotation none(0), quarter(90), thirty(30), full(360);
    Scale uniform(2, 2), unequal(2, 1), unit(1, 1);
    Translation moved(5, 0);
    AxisRotation tilted(30), flat(0);
    Rotation r1(30), r2(30), r3(90);
    Scale s1(2, 1), s2(2, 1);
    Translation t1(10, 0);
    AxisRotation a1(0), a2(30);

    struct Case {
        const char *name;
        Transform folded;
        Transform::Type expected;
    };
    // The values decide the tag, not the class of the element: a full turn, a scale by 1 and a
    // spatial turn by 0 are all Identity. Order matters too. Turning by 30 and then doubling x
    // takes the axes to (1.73, 0.5) and (-1, 0.87), which are no longer perpendicular, hence
    // Shear. Scaling first keeps them perpendicular, hence ScaleRotate.
    const Case cases[] = {
        {"rotation by 0", fold({&none}), Transform::Identity},
        {"rotation by 360", fold({&full}), Transform::Identity},
        {"quarter turn", fold({&quarter}), Transform::Rotate},
        {"rotation by 30", fold({&thirty}), Transform::Rotate},
        {"uniform scale", fold({&uniform}), Transform::UniformScale},
        {"unequal scale", fold({&unequal}), Transform::Scale},
        {"unit scale", fold({&unit}), Transform::Identity},
        {"translation", fold({&moved}), Transform::Translate},
        {"rotation then unequal scale", fold({&r1, &s1}), Transform::Shear},
        {"unequal scale then rotation", fold({&s2, &r2}), Transform::ScaleRotate},
        {"out of plane", fold({&tilted}), Transform::Project},
        {"out of plane by 0", fold({&flat}), Transform::Identity},
        {"translation then flat turn", fold({&t1, &a1}), Transform::Translate},
        {"quarter turn then out of plane", fold({&r3, &a2}), Transform::Project},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.folded.type(), c.expected) << c.name;
}

TEST(TransformFold, ElementsApplyInListOrder)
{
    Rotation quarter(90);
    Translation moved(10, 0);
    // Turned first, then moved: (1, 0) -> (0, 1) -> (10, 1).
    expectMaps(fold({&quarter, &moved}), PointF(1, 0), PointF(10, 1));
    // New objects are needed because quarter is still linked to moved. Folding the same two the
    // other way round would close the list into a ring.
    Rotation quarter2(90);
    Translation moved2(10, 0);
    // Moved first, then turned: (1, 0) -> (11, 0) -> (0, 11).
    expectMaps(fold({&moved2, &quarter2}), PointF(1, 0), PointF(0, 11));
}

TEST(TransformFold, SpatialElementsKeepThePlanarTranslation)
{
    Translation moved(10, 20);
    AxisRotation flat(0);
    // The planar translation gathered before the spatial element must survive the change to a
    // spatial result. (1, 1) moved by (10, 20) is (11, 21).
    const Transform t = fold({&moved, &flat});
    EXPECT_FLOAT_EQ(t.m31(), 10);
    EXPECT_FLOAT_EQ(t.m32(), 20);
    expectMaps(t, PointF(1, 1), PointF(11, 21));
}

TEST(TransformFold, AnOutOfPlaneTurnForeshortens)
{
    AxisRotation tilted(60);
    const Transform t = fold({&tilted});
    // x = 100 moves away from the viewer and shrinks towards the axis.
    const PointF mapped = t.map(PointF(100, 0));
    // The turn alone gives 100 * cos(60) = 50. Perspective may shrink that further, so the upper
    // bound is 50 plus 1 for tolerance, and the lower bound makes sure that the point does not
    // cross the axis.
    EXPECT_LT(mapped.x, 100 * 0.5f + 1);
    EXPECT_GT(mapped.x, 0);
}

TEST(TransformFold, TheNextWordEndsTheList)
{
    Translation a(1, 0), b(2, 0);
    EXPECT_EQ(a.nextElement(), nullptr);
    a.setNextElement(&b);
    EXPECT_EQ(a.nextElement(), &b);
    // Asking the first element folds the whole list: 1 + 2 = 3.
    EXPECT_FLOAT_EQ(a.transform().m31(), 3);
    // A tagged last element, or a word below 4, ends the list whatever else it holds.
    a.next.setFlag(TransformBase::LastElement);
    EXPECT_EQ(a.nextElement(), nullptr);
    a.next.setWord(3);
    EXPECT_EQ(a.nextElement(), nullptr);
}
