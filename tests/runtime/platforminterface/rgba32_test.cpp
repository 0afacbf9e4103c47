/*
 * Covers packed colours, brushes and pixel format sizes. A colour is one 32-bit word with alpha in
 * the top byte, then red, green and blue. Premultiplication is compared with a plain per-channel
 * formula over a large range of inputs, and the brush and format tests pin down fixed answers.
 */
#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rgba32.h"

#include <gtest/gtest.h>

namespace {

using namespace Oru::PlatformInterface;

TEST(Rgba32Test, SetValuePacksAlphaOnTop)
{
    Rgba32 c;
    c.setValue(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(c.value, 0x78123456u);
    // Just the low eight bits of an argument count; otherwise 0x112 would spill into the
    // neighbouring channel.
    c.setValue(0x112, 0x134, 0x156, 0x178);
    EXPECT_EQ(c.value, 0x78123456u);
}

TEST(Rgba32Test, PremultipliedEdgeValues)
{
    // Alpha 0 clears the colour channels as well, and alpha 255 leaves the word as it is.
    EXPECT_EQ(Rgba32(0x80FF0000).premultiplied().value, 0x80800000u);
    EXPECT_EQ(Rgba32(0x00FFFFFF).premultiplied().value, 0u);
    EXPECT_EQ(Rgba32(0xFF123456).premultiplied().value, 0xFF123456u);
}

// Divides c * a by 255 with rounding, using shifts. For c = 255 and a = 128: t = 32640, t >> 8 =
// 127, and (32640 + 127 + 128) >> 8 = 128. Both inputs must be at most 255.
std::uint32_t scaleChannel(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

// The two-lane form must agree with the plain per-channel formula for every
// alpha and every pair of red and blue values (the two lanes that share a word).
TEST(Rgba32Test, TwoLanePremultiplyMatchesPerChannelFormula)
{
    // Mismatches are counted and reported once at the end, since an expectation inside the loop
    // would run more than 16 million times.
    long mismatches = 0;
    std::uint32_t firstMismatch = 0;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t r = 0; r < 256; ++r) {
            for (std::uint32_t b = 0; b < 256; ++b) {
                // Green is derived from the other two, so it varies without a fourth loop.
                const std::uint32_t g = r ^ b;
                const std::uint32_t in = a << 24 | r << 16 | g << 8 | b;
                std::uint32_t expected = in;
                if (a == 0)
                    expected = 0;
                else if (a < 255)
                    expected = a << 24 | scaleChannel(r, a) << 16 | scaleChannel(g, a) << 8 | scaleChannel(b, a);
                // The counter is raised just when the values differ, and the old count of 0
                // singles out the first failing input.
                if (Rgba32(in).premultiplied().value != expected && mismatches++ == 0)
                    firstMismatch = in;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first mismatch at 0x" << std::hex << firstMismatch;
}

TEST(BrushTest, SolidColour)
{
    EXPECT_EQ(Brush(Rgba32(0xFF00FF00)).color(), Rgba32(0xFF00FF00));
}

TEST(BrushDeathTest, UnknownTypeIsFatal)
{
    Brush b(Rgba32(0xFFFFFFFF));
    // Overwrites the type of a valid brush, so the abort is caused by the type alone; it appears
    // first in the reported params.
    b.type = 3;
    EXPECT_DEATH(b.color(), "Platform::100005, line: 49, params: 3, 0, 0");
}

TEST(PixelFormatTest, BitsPerPixel)
{
    using namespace Oru;
    // The RLE formats and the custom format answer 0, so a line size computed from this value
    // would be 0 for them.
    const struct {
        PixelFormat format;
        int bits;
    } table[] = {{PixelFormat_ARGB32, 32},
                 {PixelFormat_ARGB32_Premultiplied, 32},
                 {PixelFormat_RGB32, 32},
                 {PixelFormat_RGB888, 24},
                 {PixelFormat_RGB565, 16},
                 {PixelFormat_Alpha8, 8},
                 {PixelFormat_Alpha1, 1},
                 {PixelFormat_ARGB4444, 16},
                 {PixelFormat_ARGB4444_Premultiplied, 16},
                 {PixelFormat_RGB332, 8},
                 {PixelFormat_RLE_ARGB32, 0},
                 {PixelFormat_RLE_ARGB32_Premultiplied, 0},
                 {PixelFormat_RLE_RGB32, 0},
                 {PixelFormat_RLE_RGB888, 0},
                 {PixelFormat_Custom, 0}};
    for (const auto &row : table)
        EXPECT_EQ(bitsPerPixel(row.format), row.bits) << int(row.format);
    // Fixes the numeric values at compile time; inserting an enumerator ahead of them breaks the
    // build.
    static_assert(PixelFormat_RLE_RGB888 == 13 && PixelFormat_Custom == 128);
}

} // namespace
