/*
 * Runs PathSpanBlender over small pixel buffers and checks what ends up in memory. A test builds a
 * view and a brush, joins them with an opacity in a PathSpanTarget, makes a blender from that and
 * calls blendSpan with row, start column, length and coverage. Row hides the pixel layouts: it
 * takes straight colours in, lets the blender write through its view, and gives straight colours
 * back, so one set of expected values serves formats of different depth. Tests that care about the
 * stored form read the bytes directly instead.
 */
#include "runtime/raster/path_span_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"

using namespace Oru;
using namespace Oru::Private::Graphics;
using Oru::PlatformInterface::Brush;
using Oru::PlatformInterface::Rgba32;

namespace {

// A one-row buffer of a format, filled with one straight colour.
struct Row {
    PixelFormat format;
    std::vector<std::uint8_t> bytes;
    // Points into bytes, so a copied Row would have a view that still writes to the buffer of the
    // original. Keep each Row where it was built.
    PixelBufferView view;

    // Four bytes a pixel is enough for the widest format handled here; narrower ones leave the
    // tail of the buffer unused.
    Row(PixelFormat f, int width, std::uint32_t straight) : format(f), bytes(std::size_t(width) * 4 + 4)
    {
        // Set only after bytes has its final size, because resizing the vector later could move
        // the storage and leave this pointer dangling.
        view = PixelBufferView{f, width, 1, bytes.data(), width * 4};
        for (int x = 0; x < width; ++x)
            store(x, straight);
    }

    void store(int x, std::uint32_t p)
    {
        std::uint8_t *at = bytes.data();
        switch (format) {
        case PixelFormat_ARGB32:
        case PixelFormat_RGB32:
            std::memcpy(at + 4 * x, &p, 4);
            break;
        case PixelFormat_ARGB32_Premultiplied: {
            // Callers pass straight colours, so the multiplication happens here and load undoes
            // it.
            const std::uint32_t pm = premultiplyPixel(p);
            std::memcpy(at + 4 * x, &pm, 4);
            break;
        }
        case PixelFormat_RGB888:
            // Blue goes first in memory, then green and red; alpha is dropped, and load puts back
            // 0xFF.
            at[3 * x] = std::uint8_t(p);
            at[3 * x + 1] = std::uint8_t(p >> 8);
            at[3 * x + 2] = std::uint8_t(p >> 16);
            break;
        case PixelFormat_RGB565: {
            const std::uint16_t v = pack565(p);
            std::memcpy(at + 2 * x, &v, 2);
            break;
        }
        case PixelFormat_ARGB4444: {
            const std::uint16_t v = pack4444(p);
            std::memcpy(at + 2 * x, &v, 2);
            break;
        }
        case PixelFormat_ARGB4444_Premultiplied: {
            // Premultiply at eight bits and narrow afterwards; load goes the opposite way,
            // widening to eight bits before it divides by alpha.
            const std::uint16_t v = pack4444(premultiplyPixel(p));
            std::memcpy(at + 2 * x, &v, 2);
            break;
        }
        case PixelFormat_RGB332:
            at[x] = pack332(p);
            break;
        // An unlisted format keeps its zeroed bytes, and load returns 0 for it.
        default:
            break;
        }
    }

    // Straight ARGB32.
    std::uint32_t load(int x) const
    {
        const std::uint8_t *at = bytes.data();
        std::uint32_t w = 0;
        std::uint16_t h = 0;
        switch (format) {
        case PixelFormat_ARGB32:
            std::memcpy(&w, at + 4 * x, 4);
            return w;
        case PixelFormat_RGB32:
            std::memcpy(&w, at + 4 * x, 4);
            // The top byte carries no alpha in this format, so it is forced to opaque and whatever
            // a blend leaves there cannot affect a comparison.
            return w | 0xFF000000u;
        case PixelFormat_ARGB32_Premultiplied:
            std::memcpy(&w, at + 4 * x, 4);
            return unpremultiplyPixel(w);
        case PixelFormat_RGB888:
            return 0xFF000000u | std::uint32_t(at[3 * x + 2]) << 16 | std::uint32_t(at[3 * x + 1]) << 8 | at[3 * x];
        case PixelFormat_RGB565:
            std::memcpy(&h, at + 2 * x, 2);
            return expand565(h);
        case PixelFormat_ARGB4444:
            std::memcpy(&h, at + 2 * x, 2);
            return expand4444(h);
        case PixelFormat_ARGB4444_Premultiplied:
            std::memcpy(&h, at + 2 * x, 2);
            return unpremultiplyPixel(expand4444(h));
        case PixelFormat_RGB332:
            return expand332(at[x]);
        default:
            return 0;
        }
    }
};

int channel(std::uint32_t p, int shift)
{
    return int((p >> shift) & 0xFF);
}

} // namespace

TEST(PathSpanBlendTest, EveryDrawableFormatTakesFullAndPartialSpans)
{
    struct Case {
        PixelFormat format;
        int tolerance; // the format's channel precision
    };
    // Tolerances follow the gap between neighbouring levels. The two-bit blue of RGB332, spread
    // evenly, has 85 and 170 around the expected 127, which are 42 and 43 away, hence 43.
    const Case cases[] = {{PixelFormat_ARGB32, 2},
                          {PixelFormat_ARGB32_Premultiplied, 2},
                          {PixelFormat_RGB32, 2},
                          {PixelFormat_RGB888, 2},
                          {PixelFormat_RGB565, 9},
                          {PixelFormat_ARGB4444, 18},
                          {PixelFormat_ARGB4444_Premultiplied, 18},
                          {PixelFormat_RGB332, 43}};
    const Brush brush(Rgba32(0xFFFF0000u));
    for (const Case &c : cases) {
        // Four white pixels: the first three get one span each, and the last stays untouched as a
        // reference.
        Row row(c.format, 4, 0xFFFFFFFFu);
        const PathSpanTarget target{&row.view, &brush, 256};
        const PathSpanBlender blender(target);
        blender.blendSpan(0, 0, 1, 255);
        blender.blendSpan(0, 1, 1, 128);
        blender.blendSpan(0, 2, 1, 0);
        const std::uint32_t full = row.load(0), half = row.load(1), none = row.load(2);
        // Adds the format number to a failure message, since the checks below are the same for
        // each pass of the loop.
        SCOPED_TRACE(int(c.format));
        EXPECT_NEAR(channel(full, 16), 255, c.tolerance);
        EXPECT_NEAR(channel(full, 8), 0, c.tolerance);
        EXPECT_NEAR(channel(full, 0), 0, c.tolerance);
        EXPECT_NEAR(channel(half, 16), 255, c.tolerance);
        // Red over white at coverage 128 leaves green with 255 * (255 - 128) / 255 = 127, while
        // red is 255 in both colours and does not move.
        EXPECT_NEAR(channel(half, 8), 127, c.tolerance);
        EXPECT_NEAR(channel(half, 0), 127, c.tolerance);
        // Compared with the untouched neighbour and not with white, so coverage 0 must leave the
        // pixel exactly as it was, with no allowance for the format's precision.
        EXPECT_EQ(none, row.load(3));
    }
}

TEST(PathSpanBlendTest, OpacityScalesTheBrushAlphaFirst)
{
    Row row(PixelFormat_ARGB32_Premultiplied, 2, 0);
    const Brush brush(Rgba32(0xFF00FF00u));
    PathSpanBlender(PathSpanTarget{&row.view, &brush, 128}).blendSpan(0, 0, 1, 255);
    // Read the raw word, because load would divide by alpha and hide the stored premultiplied
    // value.
    std::uint32_t raw;
    std::memcpy(&raw, row.bytes.data(), 4);
    // Opacity runs to 256, so alpha becomes 255 * 128 >> 8 = 127 = 0x7F, and green premultiplied
    // by that is 0x7F too. A scale ending at 255 would give 0x80.
    EXPECT_EQ(raw, 0x7F007F00u);
    PathSpanBlender(PathSpanTarget{&row.view, &brush, 256}).blendSpan(0, 1, 1, 255);
    std::memcpy(&raw, row.bytes.data() + 4, 4);
    EXPECT_EQ(raw, 0xFF00FF00u);
    // Opacities outside 0..256 are held to it.
    Row over(PixelFormat_ARGB32_Premultiplied, 1, 0);
    PathSpanBlender(PathSpanTarget{&over.view, &brush, 1000}).blendSpan(0, 0, 1, 255);
    std::memcpy(&raw, over.bytes.data(), 4);
    EXPECT_EQ(raw, 0xFF00FF00u);
}

TEST(PathSpanBlendTest, TranslucentBrushOnStraightArgbKeepsItStraight)
{
    Row row(PixelFormat_ARGB32, 1, 0);
    const Brush brush(Rgba32(0x80FF0000u));
    PathSpanBlender(PathSpanTarget{&row.view, &brush, 256}).blendSpan(0, 0, 1, 255);
    const std::uint32_t p = row.load(0);
    // Over a fully transparent pixel the brush alone decides the result. Red has to read about
    // 255; a premultiplied word stored by mistake would show 0x80 there.
    EXPECT_EQ(channel(p, 24), 0x80);
    EXPECT_NEAR(channel(p, 16), 255, 1);
}

TEST(PathSpanBlendTest, SpansOutsideTheDestinationAreCut)
{
    // Three rows of four words for a view three pixels wide: the fourth word of each row is
    // padding, so a span running past the right edge would show up in it.
    std::vector<std::uint32_t> pixels(3 * 4, 0);
    const PixelBufferView view{PixelFormat_RGB32, 3, 3, reinterpret_cast<std::uint8_t *>(pixels.data()), 16};
    const Brush brush(Rgba32(0xFFFFFFFFu));
    const PathSpanBlender blender(PathSpanTarget{&view, &brush, 256});
    // Columns -5 to 1 on row 1. Only columns 0 and 1 lie inside, which are words 4 and 5 of the
    // buffer.
    blender.blendSpan(1, -5, 7, 255);
    // The row above the first and the row below the last; neither has storage in the vector, so
    // both must be dropped whole.
    blender.blendSpan(-1, 0, 3, 255);
    blender.blendSpan(3, 0, 3, 255);
    const std::vector<std::uint32_t> expected = {0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(pixels, expected);
}

TEST(PathSpanBlendDeathTest, FormatsWithoutAPathBlendAreFatal)
{
    // One byte is enough, since the constructor is expected to end the process before any span is
    // drawn.
    std::uint8_t byte = 0;
    const Brush brush(Rgba32(0xFFFFFFFFu));
    for (const PixelFormat format : {PixelFormat_Alpha8, PixelFormat_Alpha1, PixelFormat_RLE_ARGB32}) {
        const PixelBufferView view{format, 1, 1, &byte, 1};
        // The statement runs in a child process and its stderr is matched against this pattern.
        // The comma after the format number keeps a value such as 1 from matching a longer number
        // that starts with the same digit.
        EXPECT_DEATH(PathSpanBlender(PathSpanTarget{&view, &brush, 256}),
                     "Platform::100029, line: 88, params: " + std::to_string(format) + ",");
    }
}
