/*
 * Checks the 16-bit integer point and the float point: sums wrap, conversion from float rounds and
 * saturates, and float equality has a tolerance.
 */
#include "runtime/platforminterface/point.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace Oru::PlatformInterface;

TEST(PointTest, SumsWrapInSixteenBits)
{
    EXPECT_EQ(Point(1, 2) + Point(3, -4), Point(4, -2));
    // 32767 + 1 becomes -32768 and -32768 - 1 becomes 32767.
    Point p(32767, -32768);
    p += Point(1, -1);
    EXPECT_EQ(p, Point(-32768, 32767));
    static_assert(sizeof(Point) == 4);
}

struct ToPointCase {
    PointF in;
    Point out;
};

void PrintTo(const ToPointCase &c, std::ostream *os)
{
    *os << "(" << c.in.x << "," << c.in.y << ")";
}

class ToPointTest : public ::testing::TestWithParam<ToPointCase>
{
};

TEST_P(ToPointTest, RoundsHalvesUpAndSaturates)
{
    EXPECT_EQ(GetParam().in.toPoint(), GetParam().out);
}

// Halves go towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. Values such as 1e30 have
// to be clamped before the integer cast, which is undefined outside the target range.
INSTANTIATE_TEST_SUITE_P(Table, ToPointTest,
                         ::testing::Values(ToPointCase{PointF(2.5f, -2.5f), Point(3, -2)},
                                           ToPointCase{PointF(2.4f, -2.6f), Point(2, -3)},
                                           ToPointCase{PointF(-0.5f, 0.5f), Point(0, 1)},
                                           ToPointCase{PointF(40000.f, -40000.f), Point(32767, -32768)},
                                           ToPointCase{PointF(1e30f, -1e30f), Point(32767, -32768)}));

TEST(PointFTest, FuzzyEquality)
{
    // Near 100 a difference of 0.0005 is accepted and 0.01 is not; near zero, 0.000005 passes and
    // 0.0001 fails.
    EXPECT_EQ(PointF(100.f, 0.f), PointF(100.0005f, 0.000005f));
    EXPECT_NE(PointF(100.f, 0.f), PointF(100.01f, 0.f));
    EXPECT_NE(PointF(0.f, 0.f), PointF(0.0001f, 0.f));
    EXPECT_EQ(PointF(Point(-3, 4)) - PointF(1, 1), PointF(-4, 3));
}

} // namespace
