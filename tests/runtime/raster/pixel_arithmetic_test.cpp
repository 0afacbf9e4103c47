/*
 * Checks the packed pixel arithmetic against plain formulas worked out one channel at a time.
 * mulDiv255 is first held to the true quotient, and then serves as the reference for the byte
 * multiplication and the premultiplication, so a fault in it can spread to later results. The
 * interpolation tests write their rounding formula out in full. Most loops cover the whole range
 * of byte values, because errors of rounding or carry may appear for just a few operands.
 */
#include "runtime/platforminterface/rgba32.h"
#include "runtime/raster/pixel_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using namespace Oru::Private::Graphics;

namespace {

std::uint32_t channel(std::uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

// Slow reference for BYTE_MUL_MAYBE_INLINE: each channel is taken out, scaled and put back alone,
// so nothing can carry into its neighbour.
std::uint32_t perChannelByteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= mulDiv255(channel(x, shift), a) << shift;
    return r;
}

// Four different lanes so that a carry between lanes shows.
std::uint32_t lanes(std::uint32_t c)
{
    // For c = 1 this gives 0x01FE5B07. Each lane runs through all 256 values as c does; for the
    // last one that holds because 7 is odd and so has an inverse modulo 256.
    return (c << 24) | ((255 - c) << 16) | ((c ^ 0x5A) << 8) | ((c * 7) & 0xFF);
}

} // namespace

TEST(PixelArithmetic, RoundedDivisionStaysWithinOneOfTheExactQuotient)
{
    for (std::uint32_t c = 0; c < 256; ++c)
        for (std::uint32_t a = 0; a < 256; ++a) {
            // c * a / 255 rounded to nearest, in integers: doubling both sides lets the half be
            // added as 255. For 255 and 128 it is (65280 + 255) / 510 = 128.
            const int exact = int((c * a * 2 + 255) / 510);
            ASSERT_LE(std::abs(int(mulDiv255(c, a)) - exact), 1) << c << " " << a;
        }
    for (std::uint32_t c = 0; c < 256; ++c) {
        // The ends get no slack: full weight must return the channel unchanged and zero weight
        // must clear it, or opaque and empty pixels would drift.
        EXPECT_EQ(mulDiv255(c, 255), c);
        EXPECT_EQ(mulDiv255(c, 0), 0u);
    }
    EXPECT_EQ(mulDiv255(255, 128), 128u);
}

TEST(PixelArithmetic, TwoLaneByteMulEqualsPerChannelFormula)
{
    for (std::uint32_t c = 0; c < 256; ++c)
        for (std::uint32_t a = 0; a < 256; ++a)
            ASSERT_EQ(BYTE_MUL_MAYBE_INLINE(lanes(c), a), perChannelByteMul(lanes(c), a));
}

TEST(PixelArithmetic, TwoLaneInterpolationWithComplementaryWeightsIsExact)
{
    // Every source channel, destination channel and coverage, in all four lanes at once.
    for (std::uint32_t x = 0; x < 256; ++x)
        for (std::uint32_t y = 0; y < 256; ++y) {
            // The mask inverts two of the lanes, so equal x and y do not produce two identical
            // words, and each lane still takes every value.
            const std::uint32_t xs = lanes(x), ys = lanes(y) ^ 0x00FF00FFu;
            for (std::uint32_t a = 0; a < 256; ++a) {
                std::uint32_t expected = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // The weights add up to 255, so t is at most 255 * 255 = 65025. With the
                    // rounding terms that is 65407, which still fits the 16 bits a lane has. For
                    // 255 against 0 at a = 128, t is 32640 and the result 128.
                    const std::uint32_t t = channel(xs, shift) * a + channel(ys, shift) * (255 - a);
                    expected |= ((t + (t >> 8) + 128) >> 8) << shift;
                }
                ASSERT_EQ(INTERPOLATE_PIXEL_255(xs, a, ys, 255 - a), expected);
            }
        }
}

TEST(PixelArithmetic, TwoLaneInterpolationEqualsPerChannelFormula)
{
    const std::uint32_t xs[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF7F01u, 0x12345678u};
    const std::uint32_t ys[] = {0xFFFFFFFFu, 0x01020304u, 0xFE00FF80u};
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t b = 0; a + b < 256; ++b)
            for (std::uint32_t x : xs)
                for (std::uint32_t y : ys) {
                    std::uint32_t expected = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const std::uint32_t t = channel(x, shift) * a + channel(y, shift) * b;
                        expected |= ((t + (t >> 8) + 128) >> 8) << shift;
                    }
                    ASSERT_EQ(INTERPOLATE_PIXEL_255(x, a, y, b), expected);
                }
}

TEST(PixelArithmetic, PremultiplyScalesColoursAndKeepsAlpha)
{
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) {
            const std::uint32_t p = (a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x33);
            const std::uint32_t m = premultiplyPixel(p);
            const std::uint32_t expected = a == 0 ? 0u
                                                  : (a << 24) | (mulDiv255(c, a) << 16) | (mulDiv255(255 - c, a) << 8) |
                                                        mulDiv255(c ^ 0x33, a);
            ASSERT_EQ(m, expected);
            // Rgba32 has its own premultiplied(), and the two must agree to the bit for every
            // alpha, or a brush colour and a pixel could round differently.
            ASSERT_EQ(m, Oru::PlatformInterface::Rgba32(p).premultiplied().value);
        }
    EXPECT_EQ(premultiplyPixel(0xFF123456u), 0xFF123456u);
    EXPECT_EQ(premultiplyPixel(0x80FF0000u), 0x80800000u);
}

TEST(PixelArithmetic, UnpremultiplyInvertsPremultiplicationOfValidWords)
{
    EXPECT_EQ(unpremultiplyPixel(0x00123456u), 0u);
    EXPECT_EQ(unpremultiplyPixel(0xFF123456u), 0xFF123456u);
    EXPECT_EQ(inv_premul_factor[0], 0u);
    // The factors are 255 / alpha in 16.16 fixed point, here slightly above 0xFF0000. For c = 1
    // and alpha 1, adding 0x8000 and shifting by 16 gives 0xFF.
    EXPECT_EQ(inv_premul_factor[1], 0xFF00FFu);
    for (std::uint32_t a = 1; a < 256; ++a)
        for (std::uint32_t c = 0; c <= a; ++c) {
            const std::uint32_t pm = (a << 24) | (c << 16) | (c << 8) | c;
            const std::uint32_t straight = unpremultiplyPixel(pm);
            const std::uint32_t expected = ((c * inv_premul_factor[a] + 0x8000) >> 16);
            ASSERT_EQ(channel(straight, 16), expected);
            // The round trip starts from the premultiplied word, since the other direction loses
            // detail: at alpha 1 many straight colours fall on the same stored value.
            ASSERT_EQ(premultiplyPixel(straight), pm) << std::hex << pm;
        }
}

TEST(PixelArithmetic, UnpremultiplySaturatesChannelsAboveAlpha)
{
    // Red 0xFF with alpha 0x10 is not a premultiplied word; it must not wrap.
    EXPECT_EQ(unpremultiplyPixel(0x10FF0810u), 0x10FF80FFu);
    // A channel above alpha may not come out lower than one equal to alpha, which is how a wrap
    // past 255 would show. Alpha 255 is skipped because no channel can exceed it.
    for (std::uint32_t a = 1; a < 255; ++a)
        for (std::uint32_t c = a; c < 256; ++c)
            ASSERT_GE(channel(unpremultiplyPixel((a << 24) | (c << 16)), 16),
                      channel(unpremultiplyPixel((a << 24) | (a << 16)), 16));
}
