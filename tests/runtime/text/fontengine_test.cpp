/*
 * Checks how far a glyph reaches past its advance, computed from its metrics in 64ths of a pixel,
 * and that missing metrics give zero.
 */
#include <gtest/gtest.h>

#include "runtime/text/fontengine.h"

namespace Oru::Private {
namespace {

TEST(GlyphMetrics, NegativeRightBearing)
{
    struct Case {
        FixedNumber x, width, xoff, expected;
    };
    // Expected is x + width - xoff: 64 + 640 - 576 = 128 in the first row.
    const Case cases[] = {
        {64, 640, 576, 128},
        {64, 640, 704, 0},
        {64, 640, 640, 64},
        {-64, 640, 576, 0},
        {glyph_metrics_t::NoMetrics, 640, 0, 0},
    };
    for (const Case &c : cases) {
        glyph_metrics_t m{c.x, -512, c.width, 640, c.xoff, 0};
        EXPECT_EQ(m.negativeRightBearing(), c.expected) << c.x << " " << c.width << " " << c.xoff;
    }
    // A missing y alone is enough for zero; x + width would give 704.
    glyph_metrics_t noY{64, glyph_metrics_t::NoMetrics, 640, 640, 0, 0};
    EXPECT_EQ(noY.negativeRightBearing(), 0);
    EXPECT_FALSE(glyph_metrics_t::none().hasMetrics());
}

} // namespace
} // namespace Oru::Private
