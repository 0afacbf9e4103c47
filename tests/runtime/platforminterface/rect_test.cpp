/*
 * Tests the integer rectangle, which stores two corners that both belong to it, and the float
 * rectangle, which stores an origin and a size. Much of the detail comes from that difference: an
 * integer width is x2 - x1 + 1, and converting between the two forms adds or removes that 1.
 * Tables of cases cover combining rectangles and rounding outwards.
 */
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rectf.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace Oru::PlatformInterface;

TEST(RectTest, EmptySizeGivesTheNullRectangle)
{
    // The far corner is 0 + 0 - 1 = -1 on both axes, which is also what a default rectangle holds.
    // The null rectangle is neutral in a union and gives null in an intersection.
    const Rect r(Point(0, 0), Size(0, 0));
    EXPECT_EQ(r, Rect(0, 0, -1, -1));
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r | Rect(3, 4, 10, 12), Rect(3, 4, 10, 12));
    EXPECT_EQ(Rect(3, 4, 10, 12) | r, Rect(3, 4, 10, 12));
    EXPECT_EQ(r & Rect(-5, -5, 5, 5), Rect());
    EXPECT_FALSE(r.intersects(Rect(-5, -5, 5, 5)));
}

TEST(RectTest, CornersAreInclusive)
{
    // Equal corners describe one pixel: 5 - 5 + 1 = 1.
    const Rect pixel(5, 5, 5, 5);
    EXPECT_EQ(pixel.size(), Size(1, 1));
    EXPECT_FALSE(pixel.isEmpty());
    EXPECT_TRUE(pixel.intersects(Rect(0, 0, 5, 5)));
    EXPECT_EQ(pixel & Rect(0, 0, 5, 5), pixel);
    // 2 + 4 - 1 = 5 and 3 + 5 - 1 = 7.
    EXPECT_EQ(Rect(Point(2, 3), Size(4, 5)), Rect(2, 3, 5, 7));
}

struct CombineCase {
    Rect a, b;
    bool intersects;
    Rect intersection, united;
};

void PrintTo(const Rect &r, std::ostream *os)
{
    *os << "(" << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2 << ")";
}

// GoogleTest finds this overload through the namespace of CombineCase and prints both inputs when
// a case fails.
void PrintTo(const CombineCase &c, std::ostream *os)
{
    PrintTo(c.a, os);
    *os << " and ";
    PrintTo(c.b, os);
}

class RectCombineTest : public ::testing::TestWithParam<CombineCase>
{
};

TEST_P(RectCombineTest, IntersectionAndUnion)
{
    const CombineCase &c = GetParam();
    // Asked in both directions, because the answer must not depend on which rectangle comes first.
    EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    EXPECT_EQ(c.b.intersects(c.a), c.intersects);
    EXPECT_EQ(c.a & c.b, c.intersection);
    EXPECT_EQ(c.a | c.b, c.united);
    Rect u = c.a;
    u |= c.b;
    EXPECT_EQ(u, c.united);
}

// In the last case the width is 49 - 50 + 1 = 0, so the corners must not be taken for swapped
// ones: exchanging them would stretch the union to x = 50 instead of 49.
INSTANTIATE_TEST_SUITE_P(
    Table, RectCombineTest,
    ::testing::Values(
        // Side by side: no shared pixel.
        CombineCase{Rect(0, 0, 9, 9), Rect(10, 0, 19, 9), false, Rect(), Rect(0, 0, 19, 9)},
        // Overlap.
        CombineCase{Rect(0, 0, 9, 9), Rect(5, 5, 14, 14), true, Rect(5, 5, 9, 9), Rect(0, 0, 14, 14)},
        // Containment.
        CombineCase{Rect(0, 0, 99, 99), Rect(10, 20, 30, 40), true, Rect(10, 20, 30, 40), Rect(0, 0, 99, 99)},
        // Swapped corners are normalised before combining.
        CombineCase{Rect(9, 9, 0, 0), Rect(5, 5, 14, 14), true, Rect(5, 5, 9, 9), Rect(0, 0, 14, 14)},
        // Negative coordinates.
        CombineCase{Rect(-20, -20, -10, -10), Rect(-15, -12, 0, 0), true, Rect(-15, -12, -10, -10),
                    Rect(-20, -20, 0, 0)},
        // Zero-width but not null: still combines in union.
        CombineCase{Rect(50, 0, 49, 9), Rect(0, 0, 9, 9), false, Rect(), Rect(0, 0, 49, 9)}));

TEST(RectTest, ContainsIncludesEdgesUnlessProper)
{
    const Rect r(0, 0, 9, 9);
    EXPECT_TRUE(r.contains(Point(0, 0)));
    EXPECT_TRUE(r.contains(Point(9, 9)));
    EXPECT_FALSE(r.contains(Point(10, 5)));
    EXPECT_FALSE(r.contains(Point(-1, 5)));
    // Swapped corners are put in order before the test.
    EXPECT_TRUE(Rect(9, 9, 0, 0).contains(Point(3, 3)));
    // The second argument asks for a proper inside, which leaves out the edge pixels: x = 0 fails
    // and x = 1 passes.
    EXPECT_FALSE(r.contains(Point(0, 5), true));
    EXPECT_TRUE(r.contains(Point(1, 5), true));
}

TEST(RectTest, TranslatedMovesAllCorners)
{
    EXPECT_EQ(Rect(1, 2, 3, 4).translated(Point(10, -20)), Rect(11, -18, 13, -16));
}

TEST(RectTest, FarCornerSaturatesInsteadOfWrapping)
{
    // 30000 + 10000 - 1 = 39999 is held at 32767, and -30000 - 10000 - 1 = -40001 at -32768.
    // Wrapping would put the far corner on the wrong side of the origin.
    const Rect r(Point(30000, -30000), Size(10000, -10000));
    EXPECT_EQ(r.x2, 32767);
    EXPECT_EQ(r.y2, -32768);
}

TEST(RectFTest, FromIntegerRect)
{
    // Width 11 - 2 + 1 = 10 and height 7 - 3 + 1 = 5. The null rectangle becomes size 0 by 0.
    const RectF f(Rect(2, 3, 11, 7));
    EXPECT_EQ(f, RectF(2, 3, 10, 5));
    EXPECT_TRUE(RectF(Rect()).isNull());
}

TEST(RectFTest, TouchingRectanglesDoNotIntersect)
{
    // The two share just the line x = 10, which has no area, so the result is zero throughout
    // instead of an empty strip at x = 10.
    EXPECT_EQ(RectF(0, 0, 10, 10) & RectF(10, 0, 10, 10), RectF(0, 0, 0, 0));
    EXPECT_EQ(RectF(0, 0, 10, 10) & RectF(5, 2, 10, 4), RectF(5, 2, 5, 4));
    // Negative sizes are normalised.
    EXPECT_EQ(RectF(10, 10, -10, -10) & RectF(5, 5, 10, 10), RectF(5, 5, 5, 5));
    // A rectangle without width gives the zero result.
    EXPECT_EQ(RectF(0, 0, 0, 10) & RectF(-5, -5, 10, 30), RectF());
}

TEST(RectFTest, ContainsEdgesButNotDegenerateRectangles)
{
    const RectF r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(PointF(0, 0)));
    EXPECT_TRUE(r.contains(PointF(10, 10)));
    EXPECT_FALSE(r.contains(PointF(10.5f, 5)));
    EXPECT_TRUE(RectF(10, 10, -10, -10).contains(PointF(5, 5)));
    // Without width nothing is contained, not even a point on the rectangle's own edge, although
    // edges count for a rectangle with area.
    EXPECT_FALSE(RectF(0, 0, 0, 10).contains(PointF(0, 5)));
}

struct AlignCase {
    RectF in;
    Rect out;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << "(" << c.in.x << "," << c.in.y << "," << c.in.width << "," << c.in.height << ")";
}

class AlignedRectTest : public ::testing::TestWithParam<AlignCase>
{
};

TEST_P(AlignedRectTest, CoversTheFloatRectangle)
{
    EXPECT_EQ(GetParam().in.toAlignedRect(), GetParam().out);
}

// The near edge is rounded down; the far edge is rounded up and reduced by 1 because integer
// corners are inclusive. From 0.5 with width 2 the far edge is 2.5, up to 3, giving 2. A far edge
// at exactly 10 gives 9, so no extra pixel is added.
INSTANTIATE_TEST_SUITE_P(Table, AlignedRectTest,
                         ::testing::Values(AlignCase{RectF(0.5f, 0.5f, 2, 2), Rect(0, 0, 2, 2)},
                                           AlignCase{RectF(0, 0, 10, 10), Rect(0, 0, 9, 9)},
                                           AlignCase{RectF(-1.5f, -0.25f, 1, 0.5f), Rect(-2, -1, -1, 0)},
                                           // Beyond 16 bits the edges saturate instead of wrapping.
                                           AlignCase{RectF(-1e6f, 40000.f, 2e6f, 10.f),
                                                     Rect(-32768, 32767, 32767, 32767)}));

} // namespace
