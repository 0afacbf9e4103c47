/*
 * Fixes the edges of the small numeric helpers: which way halves round, how far apart two values
 * may be and still count as equal, and how alpha is scaled. Pairs of close values bracket each
 * tolerance from both sides.
 */
#include "runtime/platforminterface/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Oru::Private;

TEST(NumericTest, RoundNearestTakesHalvesUp)
{
    // Halves move towards positive infinity, as floor(x + 0.5) does: -2.5 gives -2, but -2.6 gives
    // floor(-2.1) = -3.
    const struct {
        double in;
        int out;
    } table[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {-2.4, -2}, {-3.0, -3}, {0.0, 0}, {-0.5, 0}, {0.49, 0}, {-1.5, -1}};
    for (const auto &row : table) {
        EXPECT_EQ(roundNearest(row.in), row.out) << row.in;
        EXPECT_EQ(roundNearest(static_cast<float>(row.in)), row.out) << row.in;
    }
}

TEST(NumericTest, TestEqualIsRelativeAndSignAware)
{
    // The tolerance scales with the values, so zero equals only zero. For floats, 0.005 on 100
    // passes and 0.02 doesn't. A float compared with a double gets the wider float tolerance.
    EXPECT_TRUE(testEqual(1.0, 1.0 + 1e-11));
    EXPECT_FALSE(testEqual(1.0, 1.0 + 1e-9));
    EXPECT_FALSE(testEqual(0.0, 1e-300));
    EXPECT_TRUE(testEqual(0.0, 0.0));
    EXPECT_FALSE(testEqual(-1e-20, 1e-20));
    EXPECT_FALSE(testEqual(std::numeric_limits<double>::quiet_NaN(), 1.0));
    EXPECT_FALSE(testEqual(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(testEqual(100.f, 100.005f));
    EXPECT_FALSE(testEqual(100.f, 100.02f));
    EXPECT_TRUE(testEqual(1.00001f, 1.0));
    EXPECT_TRUE(testEqual(0.0, 0));
    EXPECT_FALSE(testEqual(1e-30, 0));
}

TEST(NumericTest, FuzzyCompareAndNull)
{
    EXPECT_TRUE(fuzzyCompare(1.f, 1.000001f));
    EXPECT_FALSE(fuzzyCompare(1.f, 1.0001f));
    EXPECT_TRUE(fuzzyCompare(1.0, 1.0 + 1e-13));
    // This difference passes testEqual() above, so the two functions aren't interchangeable.
    EXPECT_FALSE(fuzzyCompare(1.0, 1.0 + 1e-11));
    EXPECT_TRUE(fuzzyIsNull(0.00001f));
    EXPECT_FALSE(fuzzyIsNull(-0.00002f));
}

TEST(NumericTest, ClampAndAbs)
{
    EXPECT_EQ(clampBetween(0.f, 5.f, 1.f), 1.f);
    EXPECT_EQ(clampBetween(0.f, -5.f, 1.f), 0.f);
    EXPECT_EQ(clampBetween(0.f, 0.5f, 1.f), 0.5f);
    EXPECT_EQ(absValue(-2.f), 2.f);
}

TEST(NumericTest, WithAlphaScalesOnlyAlpha)
{
    using Oru::PlatformInterface::Rgba32;
    // 0x80 * 0.5 = 0x40. Factors above 1 are clamped, so alpha can't overflow into the colour
    // bits.
    EXPECT_EQ(withAlpha(Rgba32(0x80112233), 0.5f).value, 0x40112233u);
    EXPECT_EQ(withAlpha(Rgba32(0xFF112233), 0.f).value, 0x00112233u);
    EXPECT_EQ(withAlpha(Rgba32(0xFF112233), 3.f).value, 0xFF112233u);
}

} // namespace
