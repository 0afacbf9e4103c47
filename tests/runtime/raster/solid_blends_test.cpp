/*
 * Checks the single-pixel solid-colour blends for ARGB32, RGB565 and ARGB4444 against slow
 * arithmetic done one channel at a time. colourFor supplies premultiplied colours, and
 * interpolate, sum565 or MUL4 gives the expected word from the same coverage and alpha as the
 * blend. Coverage 0 and full coverage are cases of their own, because there the destination stays
 * as it is or the colour is taken unscaled.
 */
#include "runtime/raster/solid_blends.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Oru::Private::Graphics;

namespace {

std::uint32_t ch(std::uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

// Weighs x by a/255 and y by b/255 in each channel. Callers must keep x * a + y * b within 255 *
// 255: at that limit (65025 + 254 + 128) >> 8 = 255, and v is checked before merging because a
// larger value would spill into the next channel.
std::uint32_t interpolate(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b)
{
    std::uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t t = ch(x, shift) * a + ch(y, shift) * b;
        const std::uint32_t v = (t + (t >> 8) + 128) >> 8;
        EXPECT_LE(v, 255u);
        r |= v << shift;
    }
    return r;
}

// One 565 word scaled per channel: green by w/256, red and blue by (w>>2)/64.
std::uint32_t scale565PerChannel(std::uint32_t p, std::uint32_t w, std::uint32_t &r, std::uint32_t &g, std::uint32_t &b)
{
    // Red and blue drop the two low bits of the weight: at w = 129, red 31 gives 31 * 32 >> 6 =
    // 15, while green 63 gives 63 * 129 >> 8 = 31.
    r = (((p >> 11) & 0x1F) * (w >> 2)) >> 6;
    g = (((p >> 5) & 0x3F) * w) >> 8;
    b = ((p & 0x1F) * (w >> 2)) >> 6;
    return 0;
}

// Truncates source and destination separately before adding them. The two weights may total 257,
// as 129 and 128 do, so the checks confirm that no field carries into its neighbour even then.
std::uint16_t sum565(std::uint32_t s, std::uint32_t sw, std::uint32_t d, std::uint32_t dw)
{
    std::uint32_t r1, g1, b1, r2, g2, b2;
    scale565PerChannel(s, sw, r1, g1, b1);
    scale565PerChannel(d, dw, r2, g2, b2);
    EXPECT_LE(r1 + r2, 31u);
    EXPECT_LE(g1 + g2, 63u);
    EXPECT_LE(b1 + b2, 31u);
    return std::uint16_t(((r1 + r2) << 11) | ((g1 + g2) << 5) | (b1 + b2));
}

// Premultiplied test colours of every alpha: channels at, below and far below alpha.
std::uint32_t colourFor(std::uint32_t alpha, int variant)
{
    // No channel may exceed alpha, or the colour would not be premultiplied: alpha 255 with
    // variant 2 gives 85, 213 and 170.
    const std::uint32_t c1 = variant == 0 ? alpha : alpha / (variant + 1);
    const std::uint32_t c2 = alpha - c1 / 2;
    return (alpha << 24) | (c1 << 16) | (c2 << 8) | (alpha * variant / 3);
}

const std::uint32_t destinations[] = {0x00000000u, 0xFFFFFFFFu, 0xFF102030u, 0x80406080u, 0x7F7F0000u};

} // namespace

TEST(SolidBlends, CoverageZeroLeavesEveryFormatUnchanged)
{
    std::uint32_t d32 = 0x12345678u;
    std::uint16_t d16 = 0x1234u;
    blend_argb32(0, &d32, 0, 0xFFFFFFFFu);
    blend_argb32_withAlpha(0, &d32, 0, 0x80808080u, 0x80);
    blend_rgb565(0, &d16, 0, 0xFFFF);
    blend_rgb565_withAlpha(0, &d16, 0, 0x8410, 0x80);
    EXPECT_EQ(d32, 0x12345678u);
    EXPECT_EQ(d16, 0x1234u);
    // Coverage below 16 has a zero high nibble, which the 4-bit blends must treat as no coverage.
    for (std::uint32_t coverage = 0; coverage < 16; ++coverage) {
        blend_argb4444(coverage, &d16, 0, 0xFFFF);
        blend_argb4444_withAlpha(coverage, &d16, 0, 0x8888, 8);
    }
    EXPECT_EQ(d16, 0x1234u);
}

TEST(SolidBlends, FullCoverageWritesOrAddsTheColour)
{
    std::uint32_t d32 = 0x12345678u;
    blend_argb32(255, &d32, 0, 0xFFABCDEFu);
    EXPECT_EQ(d32, 0xFFABCDEFu);
    d32 = 0x12345678u;
    // Alpha 0 keeps the destination whole, so the colour is simply added: 0x56 + 0x02 = 0x58 and
    // 0x78 + 0x03 = 0x7B.
    blend_argb32_withAlpha(255, &d32, 0, 0x00010203u, 0);
    EXPECT_EQ(d32, 0x1235587Bu);
    std::uint16_t d16 = 0;
    blend_rgb565(255, &d16, 0, 0xF81F);
    EXPECT_EQ(d16, 0xF81Fu);
    blend_argb4444(255, &d16, 0, 0xF0F0);
    EXPECT_EQ(d16, 0xF0F0u);
}

TEST(SolidBlends, Argb32BlendsEqualPerChannelInterpolation)
{
    for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
        for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
            for (int variant = 0; variant < 3; ++variant)
                for (std::uint32_t d : destinations) {
                    const std::uint32_t colour = colourFor(alpha, variant);
                    std::uint32_t got = d;
                    blend_argb32_withAlpha(coverage, &got, 0, colour, alpha);
                    std::uint32_t expected = d;
                    // Full coverage adds the colour unscaled. Below it the colour is weighted by
                    // coverage, and the destination gives up coverage times alpha over 255.
                    if (coverage == 255)
                        expected = colour + interpolate(d, 255 - alpha, 0, 0);
                    else if (coverage != 0)
                        expected = interpolate(colour, coverage, d, 255 - mulDiv255(coverage, alpha));
                    ASSERT_EQ(got, expected) << coverage << " " << alpha << " " << variant;
                    if (alpha == 255) {
                        std::uint32_t opaque = d;
                        blend_argb32(coverage, &opaque, 0, colour);
                        ASSERT_EQ(opaque, coverage == 0 ? d : interpolate(colour, coverage, d, 255 - coverage));
                    }
                }
}

TEST(SolidBlends, Rgb565BlendsEqualPerChannelFormulas)
{
    const std::uint16_t dests[] = {0x0000, 0xFFFF, 0x8410, 0xF800, 0x07E0, 0x001F, 0x1234};
    // The end coverages are left out here: 0 has its own test, and 255 follows in the second loop
    // with weights 256 and 256 - alpha.
    for (std::uint32_t coverage = 1; coverage < 255; ++coverage)
        for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
            for (int variant = 0; variant < 3; ++variant)
                for (std::uint16_t d : dests) {
                    const std::uint16_t colour = pack565(colourFor(alpha, variant));
                    std::uint16_t got = d;
                    blend_rgb565_withAlpha(coverage, &got, 0, colour, alpha);
                    ASSERT_EQ(got, sum565(colour, coverage + 1, d, 256 - mulDiv255(coverage, alpha)));
                    if (alpha == 255) {
                        got = d;
                        blend_rgb565(coverage, &got, 0, colour);
                        ASSERT_EQ(got, sum565(colour, coverage + 1, d, 256 - coverage));
                    }
                }
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
        for (std::uint16_t d : dests) {
            const std::uint16_t colour = pack565(colourFor(alpha, 1));
            std::uint16_t got = d;
            blend_rgb565_withAlpha(255, &got, 0, colour, alpha);
            ASSERT_EQ(got, sum565(colour, 256, d, 256 - alpha));
        }
}

TEST(SolidBlends, OpaqueRgb565BlendIsExactForEveryChannelAndCoverage)
{
    for (std::uint32_t g = 0; g < 64; ++g)
        for (std::uint32_t dg = 0; dg < 64; ++dg) {
            // Deriving red and blue from the green loops covers all 64 x 64 green pairs and all 32
            // x 32 red and blue pairs in one sweep.
            const std::uint16_t colour = std::uint16_t(((g >> 1) << 11) | (g << 5) | (31 - (g >> 1)));
            const std::uint16_t d = std::uint16_t(((31 - (dg >> 1)) << 11) | (dg << 5) | (dg >> 1));
            for (std::uint32_t coverage = 1; coverage < 255; ++coverage) {
                std::uint16_t got = d;
                blend_rgb565(coverage, &got, 0, colour);
                ASSERT_EQ(got, sum565(colour, coverage + 1, d, 256 - coverage));
            }
        }
}

TEST(SolidBlends, Argb4444BlendsUseTheCoverageNibble)
{
    for (std::uint32_t coverage = 16; coverage < 256; ++coverage)
        for (std::uint32_t a4 = 0; a4 < 16; ++a4) {
            const std::uint16_t colour = std::uint16_t((a4 << 12) | (a4 << 8) | ((a4 / 2) << 4) | (a4 / 3));
            const std::uint16_t d = 0x9CF3;
            const std::uint32_t c4 = coverage >> 4;
            std::uint16_t got = d;
            blend_argb4444_withAlpha(coverage, &got, 0, colour, a4);
            std::uint32_t expected;
            // Coverages 240 to 255 share nibble 15 and count as full.
            if (c4 == 15) {
                expected = colour + MUL4(d, 15 - a4);
            } else {
                // s >> 12 is the alpha left after scaling, so the destination makes room for just
                // what is added.
                const std::uint32_t s = MUL4(colour, c4);
                expected = s + MUL4(d, 15 - (s >> 12));
            }
            ASSERT_EQ(got, expected);
            ASSERT_LE(expected, 0xFFFFu);
        }
    std::uint16_t d = 0x0000;
    blend_argb4444(0x80, &d, 0, 0xFFFF);
    EXPECT_EQ(d, MUL4(0xFFFF, 8));
}
