/*
 * Checks span blending and thick-line rasterizing by the pixels they leave behind. The blending
 * tests feed blend_spans from a fetch that fills in one colour, held in a file-level variable that
 * each test sets before blending, and recompute the expected row with the pixel helpers. The line
 * tests pass rasterizer output through a SpanBuffer into a map from pixel to coverage, then
 * compare maps, bounds or total area.
 */
#include "runtime/raster/blend_spans.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_layouts.h"
#include "runtime/raster/span_buffer.h"
#include "runtime/raster/transformed_edges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

using namespace Oru;
using namespace Oru::Private::Graphics;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Rect;

namespace {

// A source fetch that returns one constant colour and records its calls.
std::uint32_t constantSource = 0;
int sourceCalls = 0;

// Ignores position and operator, so the source is the same wherever a chunk starts. One call
// stands for one fetched chunk, which is what makes sourceCalls a chunk counter.
const std::uint32_t *constantFetch(std::uint32_t *buffer, const Operator *, const SpanData *, int, int, int length)
{
    ++sourceCalls;
    for (int i = 0; i < length; ++i)
        buffer[i] = constantSource;
    return buffer;
}

} // namespace

// The three spans differ in coverage but touch end to end, so their source can be fetched
// together. Coverage must still follow the span borders at 100 and 4100, not the borders of the
// fetched chunks.
TEST(BlendSpans, LongRunsCarryTheSpanCoverageAcrossChunks)
{
    const int width = 5000;
    std::vector<std::uint32_t> pixels(width, 0xFF000000u);
    const PixelBufferView view{PixelFormat_ARGB32_Premultiplied, width, 1,
                               reinterpret_cast<std::uint8_t *>(pixels.data()), width * 4};
    SpanData data;
    data.destination = &view;
    data.fetch = constantFetch;
    data.constAlpha = 256;
    constantSource = 0xFFFFFFFFu;
    sourceCalls = 0;
    // Three spans that continue each other: one run of 5000 pixels in three chunks.
    const Span spans[] = {{0, 100, 0, 255}, {100, 4000, 0, 100}, {4100, 900, 0, 30}};
    blend_spans(3, spans, &data);
    EXPECT_EQ(sourceCalls, 3);
    // Scales the white source by the coverage, then lets the black destination through by what
    // alpha is left. Coverage 100 gives s = 0x64646464 and a remainder of 155 (0x9B), so the pixel
    // becomes 0xFF646464.
    auto expected = [](std::uint32_t coverage) {
        const std::uint32_t s = BYTE_MUL_MAYBE_INLINE(0xFFFFFFFFu, coverage);
        return s + BYTE_MUL_MAYBE_INLINE(0xFF000000u, 255 - (s >> 24));
    };
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(pixels[x], expected(x < 100 ? 255 : x < 4100 ? 100 : 30)) << x;
}

TEST(BlendSpans, EveryDestinationFormatIsWrittenInItsOwnLayout)
{
    constantSource = 0x80402010u; // premultiplied, half transparent
    for (PixelFormat format :
         {PixelFormat_ARGB32, PixelFormat_ARGB32_Premultiplied, PixelFormat_RGB32, PixelFormat_RGB888,
          PixelFormat_RGB565, PixelFormat_ARGB4444, PixelFormat_ARGB4444_Premultiplied, PixelFormat_RGB332}) {
        const PixelLayout &layout = pixelLayouts[format];
        const int bytes = layout.depth == PixelLayout::BPP32   ? 4
                          : layout.depth == PixelLayout::BPP24 ? 3
                          : layout.depth == PixelLayout::BPP16 ? 2
                                                               : 1;
        // Sized by the format's own bytes per pixel, so a store with the wrong pixel size lands on
        // other bytes and the final comparison of whole rows shows it.
        std::vector<std::uint8_t> row(std::size_t(8) * bytes, 0);
        // Opaque black as the starting pixels.
        const std::uint32_t black[8] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                        0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
        layout.storeOpaqueRow(row.data(), black, 0, 8);
        const PixelBufferView view{format, 8, 1, row.data(), 8 * bytes};
        SpanData data;
        data.destination = &view;
        data.fetch = constantFetch;
        // Covers pixels 2 to 5 of 8, leaving two black pixels on each side that must survive.
        const Span spans[] = {{2, 4, 0, 255}};
        blend_spans(1, spans, &data);
        // The source alpha is 0x80, so black keeps 255 - 128 = 127 (0x7F). The alphas add up to
        // 0xFF and the result is the opaque 0xFF402010.
        const std::uint32_t blended = 0x80402010u + BYTE_MUL_MAYBE_INLINE(0xFF000000u, 0x7F);
        std::vector<std::uint8_t> expected(row.size());
        layout.storeOpaqueRow(expected.data(), black, 0, 8);
        const std::uint32_t four[4] = {blended, blended, blended, blended};
        // The expected row has to go through the store that suits the layout: formats without
        // alpha take the opaque store, the others the one that handles alpha.
        if (format == PixelFormat_RGB332 || (!layout.hasAlpha && !layout.isPremultiplied))
            layout.storeOpaqueRow(expected.data(), four, 2, 4);
        else
            layout.storeRow(expected.data(), four, 2, 4);
        EXPECT_EQ(row, expected) << int(format);
    }
}

namespace {

// Keyed by (x, y) with the coverage as value. A pixel that got no span has no entry, so an empty
// map means nothing was drawn.
struct Coverage {
    std::map<std::pair<int, int>, int> pixels;
};

void record(int count, const Span *spans, void *userData)
{
    auto *c = static_cast<Coverage *>(userData);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < spans[i].len; ++k) {
            // Indexing the map creates a missing entry as 0, so any other value here means an
            // earlier span already covered this pixel.
            int &v = c->pixels[{spans[i].x + k, spans[i].y}];
            ASSERT_EQ(v, 0) << "pixel covered twice";
            v = spans[i].coverage;
        }
}

// Collects what one line covers inside the clip. The width is a fraction of the line's length, not
// a number of pixels.
Coverage scan(PointF a, PointF b, float width, const Rect &clip, bool antialiased = true)
{
    Coverage c;
    SpanBuffer buffer(record, &c, clip);
    rasterizeThickLine(a, b, width, clip, antialiased, buffer);
    // Spans still held in the buffer reach record only through this flush, so it has to come
    // before c is returned.
    buffer.flushSpans();
    return c;
}

} // namespace

TEST(EdgeScan, ClippedLinesKeepTheirAbsoluteWidth)
{
    // A long tilted line: scanned whole, and with a clip that cuts both ends
    // off, the pixels inside the small clip agree.
    const PointF a(-300.f, -40.f), b(400.f, 120.f);
    const Rect big(-1000, -1000, 1000, 1000), small(10, 20, 40, 50);
    const Coverage whole = scan(a, b, 0.05f, big);
    const Coverage clipped = scan(a, b, 0.05f, small);
    ASSERT_FALSE(clipped.pixels.empty());
    // Clip rectangles include their x2 and y2 edges, hence the comparisons with less-or-equal.
    for (const auto &[at, coverage] : clipped.pixels) {
        EXPECT_GE(at.first, small.x1);
        EXPECT_LE(at.first, small.x2);
        EXPECT_GE(at.second, small.y1);
        EXPECT_LE(at.second, small.y2);
        const auto it = whole.pixels.find(at);
        ASSERT_NE(it, whole.pixels.end());
        // Corners snap to 1/64 pixel: a moved end point may shift an edge by that much.
        EXPECT_NEAR(coverage, it->second, 4) << at.first << "," << at.second;
    }
    // The opposite direction: nothing may go missing. Coverage of 4 or less is left out because an
    // edge shift of 1/64 pixel, about 255 / 64 = 4 steps, can make such a pixel vanish.
    for (const auto &[at, coverage] : whole.pixels)
        if (at.first >= small.x1 && at.first <= small.x2 && at.second >= small.y1 && at.second <= small.y2 &&
            coverage > 4) {
            EXPECT_TRUE(clipped.pixels.count(at)) << at.first << "," << at.second;
        }
}

TEST(EdgeScan, LinesOutsideTheWidenedClipDrawNothing)
{
    EXPECT_TRUE(scan(PointF(0, 500), PointF(100, 520), 0.1f, Rect(0, 0, 99, 99)).pixels.empty());
    // This line is 80 long and so 8 thick, reaching from x = -54 to -46, still left of the clip.
    EXPECT_TRUE(scan(PointF(-50, 0), PointF(-50, 80), 0.1f, Rect(0, 0, 99, 99)).pixels.empty());
    // Both end points are equal, so the length is zero and a width relative to it gives no area.
    EXPECT_TRUE(scan(PointF(5, 5), PointF(5, 5), 1.f, Rect(0, 0, 99, 99)).pixels.empty());
}

TEST(EdgeScan, CoverageAddsUpToTheArea)
{
    // A 40 x 10 rectangle rotated by atan(3/4): total coverage is its area.
    const PointF a(10.f, 10.f), b(10.f + 32.f, 10.f + 24.f);
    // The step (32, 24) has length 40, so the ratio 10 / 40 gives a thickness of 10 and an area of
    // 400.
    for (bool antialiased : {true, false}) {
        const Coverage c = scan(a, b, 10.f / 40.f, Rect(-100, -100, 200, 200), antialiased);
        double total = 0;
        for (const auto &[at, coverage] : c.pixels)
            total += coverage / 255.0;
        // Without antialiasing, partly covered edge pixels are not weighted by their share, so the
        // sum strays further from the area and needs the wider tolerance.
        EXPECT_NEAR(total, 400.0, antialiased ? 2.0 : 25.0);
    }
}
