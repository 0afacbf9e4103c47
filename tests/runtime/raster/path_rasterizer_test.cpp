#include "runtime/raster/path_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/runtime/platforminterface/pathbuilder.h"

#include FT_OUTLINE_H

using namespace Oru;
using namespace Oru::PlatformInterface;
using namespace Oru::Private::Graphics;
using Oru::Testing::PathBuilder;

namespace {

constexpr double pi = 3.14159265358979323846;

// A premultiplied ARGB32 canvas, transparent; drawing opaque white makes each
// pixel's alpha its coverage.
struct Canvas {
    static constexpr int size = 64;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(size * size, 0);
    PixelBufferView view{PixelFormat_ARGB32_Premultiplied, size, size, reinterpret_cast<std::uint8_t *>(pixels.data()),
                         size * 4};

    int alphaAt(int x, int y) const { return int(pixels[std::size_t(y * size + x)] >> 24); }
    double coverage() const
    {
        double sum = 0;
        for (std::uint32_t p : pixels)
            sum += (p >> 24) / 255.0;
        return sum;
    }
};

const Brush white(Rgba32(0xFFFFFFFFu));
const Rect wholeCanvas(0, 0, Canvas::size - 1, Canvas::size - 1);

void fill(Canvas &canvas, const PathData &path, PathFillRule rule, const Rect &clip = wholeCanvas)
{
    OutlineMapper *m = OutlineMapper::create(&path, rule);
    ASSERT_TRUE(blendOutlinePath(canvas.view, m, nullptr, clip, &white, nullptr, 256));
    m->free();
}

void stroke(Canvas &canvas, const PathData &path, const StrokeProperties &pen)
{
    OutlineMapper *m = OutlineMapper::create(&path, PathFillRule_OddEven);
    m->setStrokeProperties(pen);
    ASSERT_TRUE(blendOutlinePath(canvas.view, m, nullptr, wholeCanvas, nullptr, &white, 256));
    m->free();
}

} // namespace

TEST(PathRasterizerTest, FilledCircleCoversPiRSquared)
{
    // The rasterizer flattens curves slightly inside them: about 0.4 % of the
    // area is lost at r = 30, 0.7 % at r = 10, more below.
    for (const float r : {30.f, 20.f, 12.f}) {
        PathBuilder b;
        b.moveTo(32 - r, 32).arcTo(r, r, 0, false, true, 32 + r, 32).arcTo(r, r, 0, false, true, 32 - r, 32).close();
        Canvas canvas;
        fill(canvas, b.data(), PathFillRule_NonZero);
        EXPECT_NEAR(canvas.coverage(), pi * r * r, 0.01 * pi * r * r) << r;
        EXPECT_EQ(canvas.alphaAt(32, 32), 255);
        EXPECT_EQ(canvas.alphaAt(32, int(32 - r - 2)), 0);
    }
}

TEST(PathRasterizerTest, StrokedSegmentCoversLengthTimesWidth)
{
    struct Case {
        float x1, y1, x2, y2, width;
    };
    const Case cases[] = {{10, 32, 50, 32, 6}, {10.3f, 20.7f, 50.1f, 44.2f, 3}, {32, 5, 32, 60, 1}};
    for (const Case &c : cases) {
        PathBuilder b;
        b.moveTo(c.x1, c.y1).lineTo(c.x2, c.y2);
        Canvas canvas;
        stroke(canvas, b.data(), StrokeProperties{c.width, 4, FlatCap, MiterJoin});
        const double expected = std::hypot(c.x2 - c.x1, c.y2 - c.y1) * c.width;
        EXPECT_NEAR(canvas.coverage(), expected, 0.01 * expected) << c.x1 << ", " << c.y1;
    }
}

TEST(PathRasterizerTest, StrokedSquareCoversItsRingWithMitredCorners)
{
    PathBuilder b;
    b.polygon({{12, 12}, {52, 12}, {52, 52}, {12, 52}});
    Canvas canvas;
    stroke(canvas, b.data(), StrokeProperties{4, 4, FlatCap, MiterJoin});
    EXPECT_NEAR(canvas.coverage(), 44.0 * 44 - 36.0 * 36, 1);
    EXPECT_EQ(canvas.alphaAt(32, 32), 0);
    EXPECT_EQ(canvas.alphaAt(10, 10), 255);
}

TEST(PathRasterizerTest, SelfIntersectingStarLeavesItsCentreEmptyOnlyForEvenOdd)
{
    PathBuilder b;
    for (int i = 0; i < 5; ++i) {
        const double a = pi / 2 + i * 4 * pi / 5;
        const float x = float(32 + 28 * std::cos(a)), y = float(32 - 28 * std::sin(a));
        if (i == 0)
            b.moveTo(x, y);
        else
            b.lineTo(x, y);
    }
    b.close();
    Canvas evenOdd, nonZero;
    fill(evenOdd, b.data(), PathFillRule_OddEven);
    fill(nonZero, b.data(), PathFillRule_NonZero);
    EXPECT_EQ(evenOdd.alphaAt(32, 32), 0);
    EXPECT_EQ(nonZero.alphaAt(32, 32), 255);
    // The points are drawn either way.
    EXPECT_EQ(evenOdd.alphaAt(32, 10), 255);
    EXPECT_EQ(nonZero.alphaAt(32, 10), 255);
    EXPECT_GT(nonZero.coverage(), evenOdd.coverage() + 100);
}

TEST(PathRasterizerTest, NestedSquaresOfOneOrientation)
{
    PathBuilder b;
    b.polygon({{8, 8}, {56, 8}, {56, 56}, {8, 56}}).polygon({{24, 24}, {40, 24}, {40, 40}, {24, 40}});
    Canvas evenOdd, nonZero;
    fill(evenOdd, b.data(), PathFillRule_OddEven);
    fill(nonZero, b.data(), PathFillRule_NonZero);
    EXPECT_NEAR(evenOdd.coverage(), 48.0 * 48 - 16 * 16, 0.5);
    EXPECT_NEAR(nonZero.coverage(), 48.0 * 48, 0.5);
}

TEST(PathRasterizerTest, DrawingStaysInsideTheClip)
{
    PathBuilder b;
    b.polygon({{-10, -10}, {100, -10}, {100, 100}, {-10, 100}});
    Canvas canvas;
    fill(canvas, b.data(), PathFillRule_NonZero, Rect(5, 6, 14, 20));
    EXPECT_NEAR(canvas.coverage(), 10 * 15, 0.01);
    EXPECT_EQ(canvas.alphaAt(5, 6), 255);
    EXPECT_EQ(canvas.alphaAt(14, 20), 255);
    EXPECT_EQ(canvas.alphaAt(15, 20), 0);
    EXPECT_EQ(canvas.alphaAt(14, 21), 0);

    // A clip beyond the destination is cut to it.
    Canvas all;
    fill(all, b.data(), PathFillRule_NonZero, Rect(-100, -100, 1000, 1000));
    EXPECT_NEAR(all.coverage(), 64 * 64, 0.01);
}

TEST(PathRasterizerTest, TransformAndBothBrushes)
{
    PathBuilder b;
    b.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    OutlineMapper *m = OutlineMapper::create(&b.data(), PathFillRule_NonZero);
    m->setStrokeProperties(StrokeProperties{2, 4, FlatCap, MiterJoin});
    const Transform t = Transform::fromScale(2, 2).translate(10, 10);
    const Brush red(Rgba32(0xFFFF0000u));
    Canvas canvas;
    ASSERT_TRUE(blendOutlinePath(canvas.view, m, &t, wholeCanvas, &white, &red, 256));
    m->free();
    EXPECT_EQ(canvas.pixels[20 * 64 + 20], 0xFFFFFFFFu); // fill inside
    EXPECT_EQ(canvas.pixels[10 * 64 + 20], 0xFFFF0000u); // stroke over the fill's edge
    EXPECT_EQ(canvas.pixels[7 * 64 + 20], 0u);           // the pen is scaled too: 4 pixels wide
}

TEST(PathRasterizerTest, NullPathIsRefusedWithoutDrawing)
{
    Canvas canvas;
    EXPECT_FALSE(blendOutlinePath(canvas.view, nullptr, nullptr, wholeCanvas, &white, &white, 256));
    EXPECT_EQ(canvas.coverage(), 0);
}

TEST(PathRasterizerTest, HugeAndNonFiniteCoordinatesDoNotBreakTheRaster)
{
    const float inf = std::numeric_limits<float>::infinity();
    PathBuilder b;
    b.moveTo(0, 0).lineTo(1e30f, 0).lineTo(inf, 50).lineTo(std::nanf(""), 60).close();
    b.moveTo(10, 10)
        .cubicTo(inf, 0, 5, std::nanf(""), 20, 20)
        .arcTo(std::nanf(""), 5, 0, false, true, 30, 30)
        .arcTo(5, 5, inf, true, true, 1e30f, 2);
    Canvas canvas;
    fill(canvas, b.data(), PathFillRule_NonZero);
    stroke(canvas, b.data(), StrokeProperties{3, 4, RoundCap, RoundJoin});
    stroke(canvas, b.data(), StrokeProperties{std::nanf(""), 4, SquareCap, MiterJoin});
}

namespace {

// Two shallow 1 px lines crossing in the same few rows: hundreds of cells a
// row, but fewer than the rasterizer's pool holds, so one pass can draw them.
PathBuilder crossingShallowLines()
{
    PathBuilder lines;
    lines.moveTo(4, 50.3f).lineTo(316, 53.8f).moveTo(4, 53.1f).lineTo(316, 49.6f);
    return lines;
}

} // namespace

// Outlines are drawn in tiles: bands of rows whose cells fit the rasterizer's
// pool and, where edges crowd the rows, vertical strips. Whatever the tiling,
// the pixels must equal one rasterizer pass over the same outline: no row or
// column lost or blended twice at a tile's edge, no coverage lost left of a
// strip, in or out of a clip, under either fill rule.
TEST(PathRasterizerTest, TiledDrawingMatchesOnePass)
{
    constexpr int w = 320, h = 200;
    PathBuilder hairlines; // shallow 1 px lines: hundreds of cells a row
    for (int i = 0; i < 6; ++i)
        hairlines.moveTo(4, 10.5f + 30 * float(i)).lineTo(316, 10.5f + 30 * float(i) + 5 * float(i));
    PathBuilder crossing = crossingShallowLines();
    PathBuilder rings; // many cells over many rows
    for (float r = 10; r < 95; r += 7)
        rings.moveTo(160 - r, 100).arcTo(r, r, 0, false, true, 160 + r, 100).arcTo(r, r, 0, false, true, 160 - r, 100);
    struct Case {
        PathBuilder *path;
        float strokeWidth;
        Rect clip;
    };
    const Case cases[] = {
        {&hairlines, 1, Rect(0, 0, w - 1, h - 1)}, {&hairlines, 1, Rect(37, 13, 250, 171)},
        {&crossing, 1, Rect(0, 0, w - 1, h - 1)},  {&crossing, 1.5f, Rect(41, 51, 290, 140)},
        {&rings, 1, Rect(0, 0, w - 1, h - 1)},     {&rings, 2.5f, Rect(0, 57, w - 1, 142)},
        {&rings, 0, Rect(0, 0, w - 1, h - 1)}, // filled, even-odd
        {&rings, 0, Rect(23, 31, 301, 177)},
    };
    // Besides the planned tiling: narrow strips in short bands, one row
    // high, and strips of one column.
    struct Tiling {
        long stripWidth, bandHeight;
    };
    const Tiling forced[] = {{7, 5}, {53, 1}, {1, 200}};
    FT_Library reference = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&reference), 0);
    const Brush brush(Rgba32(0xC0336699u)); // translucent, over white
    const std::vector<std::uint32_t> white(w * h, 0xFFFFFFFFu);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const bool fill = c.strokeWidth == 0;
        OutlineMapper *m = OutlineMapper::create(&c.path->data(), PathFillRule_OddEven);
        m->setStrokeProperties(StrokeProperties{c.strokeWidth, 4, FlatCap, MiterJoin});
        std::vector<std::vector<std::uint32_t>> tiled(1 + std::size(forced), white);
        std::vector<std::uint32_t> onePass = white;
        auto viewOf = [](std::vector<std::uint32_t> &pixels) {
            return PixelBufferView{PixelFormat_ARGB32_Premultiplied, w, h,
                                   reinterpret_cast<std::uint8_t *>(pixels.data()), w * 4};
        };
        const PixelBufferView plannedView = viewOf(tiled[0]);
        ASSERT_TRUE(
            blendOutlinePath(plannedView, m, nullptr, c.clip, fill ? &brush : nullptr, fill ? nullptr : &brush, 256));

        FT_Outline *outline = m->mapPathToOutline(fill);
        ASSERT_NE(outline, nullptr);
        const PathRasterTiles planned = planPathRasterTiles(*outline, c.clip);
        for (std::size_t t = 0; t < std::size(forced); ++t) {
            PathRasterTiles tiles = planned;
            tiles.stripWidth = forced[t].stripWidth;
            tiles.bandHeight = forced[t].bandHeight;
            const PixelBufferView view = viewOf(tiled[t + 1]);
            PathSpanTarget target{&view, &brush, 256};
            ASSERT_EQ(rasterizePathTiles(outline, tiles, &target), 0);
        }

        const PixelBufferView onePassView = viewOf(onePass);
        PathSpanTarget target{&onePassView, &brush, 256};
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof params);
        params.source = outline;
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = blendSpans;
        params.user = &target;
        params.clip_box = FT_BBox{c.clip.x1, c.clip.y1, c.clip.x2 + 1, c.clip.y2 + 1};
        ASSERT_EQ(FT_Outline_Render(reference, outline, &params), 0);
        m->free();

        ASSERT_NE(onePass, white);
        for (std::size_t t = 0; t < tiled.size(); ++t) {
            int differing = 0;
            for (std::size_t i = 0; i < onePass.size(); ++i)
                differing += tiled[t][i] != onePass[i];
            EXPECT_EQ(differing, 0) << (t == 0 ? "planned tiling" : "forced tiling ") << (t == 0 ? 0 : t - 1);
        }
    }
    FT_Done_FreeType(reference);
}

TEST(PathRasterizerTest, CrowdedRowsAreCutIntoStripsOrdinaryShapesAreNot)
{
    const Rect surface(0, 0, 799, 479);
    struct Case {
        const char *name;
        PathBuilder path;
        bool stripped;
    };
    Case cases[] = {{"crossing shallow lines", crossingShallowLines(), true},
                    {"shallow line across the surface", {}, true},
                    {"steep lines", {}, false},
                    {"button", {}, false},
                    {"ring", {}, false}};
    cases[1].path.moveTo(10, 200.2f).lineTo(790, 202.7f);
    for (int i = 0; i < 8; ++i)
        cases[2].path.moveTo(20 + 90 * float(i), 10).lineTo(60 + 90 * float(i), 470);
    cases[3].path.polygon({{20.25f, 30.5f}, {140.25f, 30.5f}, {140.25f, 70.5f}, {20.25f, 70.5f}});
    cases[4].path.moveTo(100, 240).arcTo(150, 150, 0, false, true, 400, 240).arcTo(150, 150, 0, false, true, 100, 240);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutlineMapper *m = OutlineMapper::create(&c.path.data(), PathFillRule_NonZero);
        m->setStrokeProperties(StrokeProperties{1, 4, FlatCap, MiterJoin});
        FT_Outline *outline = m->mapPathToOutline(false);
        ASSERT_NE(outline, nullptr);
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        const PathRasterTiles tiles = planPathRasterTiles(*outline, surface);
        // The tiles span the outline's pixels and no more.
        EXPECT_EQ(tiles.left, box.xMin >> 6);
        EXPECT_EQ(tiles.right, (box.xMax + 63) >> 6);
        EXPECT_EQ(tiles.top, box.yMin >> 6);
        EXPECT_EQ(tiles.bottom, (box.yMax + 63) >> 6);
        EXPECT_EQ(tiles.stripWidth < tiles.right - tiles.left, c.stripped) << tiles.stripWidth;
        EXPECT_GE(tiles.stripWidth, 1);
        EXPECT_GE(tiles.bandHeight, 1);
        m->free();
    }
    // Clipped away: nothing to tile.
    OutlineMapper *m = OutlineMapper::create(&cases[3].path.data(), PathFillRule_NonZero);
    FT_Outline *outline = m->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    const PathRasterTiles tiles = planPathRasterTiles(*outline, Rect(300, 300, 400, 400));
    EXPECT_TRUE(tiles.right <= tiles.left || tiles.bottom <= tiles.top);
    m->free();
}

// A row crossed by more cells than the rasterizer's pool holds cannot be
// drawn in one piece (the rasterizer gives up on it); strips keep every row
// of a long, almost horizontal line within the pool.
TEST(PathRasterizerTest, LongAlmostHorizontalLineIsDrawnWhole)
{
    constexpr int w = 1000, h = 40;
    std::vector<std::uint32_t> pixels(w * h, 0);
    const PixelBufferView view{PixelFormat_ARGB32_Premultiplied, w, h, reinterpret_cast<std::uint8_t *>(pixels.data()),
                               w * 4};
    PathBuilder line;
    line.moveTo(2, 19.6f).lineTo(998, 20.4f);
    OutlineMapper *m = OutlineMapper::create(&line.data(), PathFillRule_NonZero);
    m->setStrokeProperties(StrokeProperties{1, 4, FlatCap, MiterJoin});
    ASSERT_TRUE(blendOutlinePath(view, m, nullptr, Rect(0, 0, w - 1, h - 1), nullptr, &white, 256));
    m->free();
    double coverage = 0;
    for (std::uint32_t p : pixels)
        coverage += (p >> 24) / 255.0;
    EXPECT_NEAR(coverage, 996, 996 * 0.01);
    for (int x = 3; x < 997; ++x) {
        int column = 0;
        for (int y = 0; y < h; ++y)
            column += int(pixels[std::size_t(y * w + x)] >> 24);
        ASSERT_NEAR(column, 255, 3) << "column " << x;
    }
}
