#include "runtime/raster/path_rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/runtime/platforminterface/pathbuilder.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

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

// A fill or stroke that is not drawn answers false and logs one line: too
// many points for the rasterizer, or no heap for the outline's arrays (the
// stroker's own blocks given, the outline's refused).
TEST(PathRasterizerTest, PathsNotDrawnAnswerFalseWithOneLine)
{
    PathBuilder triangles;
    for (int i = 0; i < 10000; ++i)
        triangles.moveTo(float(i % 60), 1).lineTo(float(i % 60) + 3, 1).lineTo(float(i % 60), 5).lineTo(1, 1);
    PathBuilder zigzag;
    zigzag.moveTo(0, 0);
    for (int i = 1; i <= 8000; ++i)
        zigzag.lineTo(float(i % 64), float(i % 2) * 60);
    PathBuilder triangle;
    triangle.polygon({{2, 2}, {60, 2}, {30, 60}});
    const StrokeProperties pen{2, 2, FlatCap, MiterJoin};
    auto &platform = Oru::Testing::TestPlatform::instance();

    auto draw = [&](PathBuilder &path, bool stroked, long heapBlocks, const char *line) {
        SCOPED_TRACE(line);
        OutlineMapper *m = OutlineMapper::create(&path.data(), PathFillRule_NonZero);
        ASSERT_NE(m, nullptr);
        m->setStrokeProperties(pen);
        Canvas canvas;
        platform.clearConsole();
        if (heapBlocks >= 0)
            Oru::Testing::setHeapFailingAfter(heapBlocks);
        const bool drawn = blendOutlinePath(canvas.view, m, nullptr, wholeCanvas, stroked ? nullptr : &white,
                                            stroked ? &white : nullptr, 256);
        Oru::Testing::setHeapFailing(false);
        m->free();
        EXPECT_FALSE(drawn);
        // The line, or a line that begins so.
        const std::string &console = platform.console();
        EXPECT_EQ(console.compare(0, std::strlen(line), line), 0) << console;
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        EXPECT_EQ(console.back(), '\n');
        EXPECT_EQ(canvas.coverage(), 0);
    };
    draw(triangles, false, -1, "Path too large to rasterize: 40000 points, 10000 contours\n");
    draw(zigzag, true, -1, "Path too large to rasterize: ");
    draw(triangle, false, 0, "Path not drawn: no memory for its outline of 4 points\n");

    // The stroke's outline arrays are the mapping's last three blocks.
    OutlineMapper *m = OutlineMapper::create(&triangle.data(), PathFillRule_NonZero);
    m->setStrokeProperties(pen);
    const long before = Oru::Testing::heapAllocations();
    const FT_Outline *outline = m->mapPathToOutline(false);
    ASSERT_NE(outline, nullptr);
    const long blocks = Oru::Testing::heapAllocations() - before;
    const std::string line = "Path not drawn: no memory for its outline of " + std::to_string(outline->n_points) +
                             " points\n";
    m->free();
    draw(triangle, true, blocks - 3, line.c_str());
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
                    {"two shallow lines far apart", {}, true},
                    {"steep lines", {}, false},
                    {"button", {}, false},
                    {"ring", {}, false}};
    cases[1].path.moveTo(10, 200.2f).lineTo(790, 202.7f);
    // Crowded in a few rows of a tall outline: its average row is not.
    cases[2].path.moveTo(10, 50.3f).lineTo(790, 52.7f).moveTo(10, 400.3f).lineTo(790, 402.7f);
    for (int i = 0; i < 8; ++i)
        cases[3].path.moveTo(20 + 90 * float(i), 10).lineTo(60 + 90 * float(i), 470);
    cases[4].path.polygon({{20.25f, 30.5f}, {140.25f, 30.5f}, {140.25f, 70.5f}, {20.25f, 70.5f}});
    cases[5].path.moveTo(100, 240).arcTo(150, 150, 0, false, true, 400, 240).arcTo(150, 150, 0, false, true, 100, 240);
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
    OutlineMapper *m = OutlineMapper::create(&cases[4].path.data(), PathFillRule_NonZero);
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

namespace {

// A premultiplied ARGB32 surface of any size, transparent.
struct Surface {
    int width;
    int height;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0);
    PixelBufferView view{PixelFormat_ARGB32_Premultiplied, width, height,
                         reinterpret_cast<std::uint8_t *>(pixels.data()), width * 4};

    Rect whole() const { return Rect(0, 0, std::int16_t(width - 1), std::int16_t(height - 1)); }
    int alphaAt(int x, int y) const { return int(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] >> 24); }
    // The alpha of a column's rows from top to bottom (exclusive), summed.
    int columnAlpha(int x, int top, int bottom) const
    {
        int sum = 0;
        for (int y = top; y < bottom; ++y)
            sum += alphaAt(x, y);
        return sum;
    }
};

// The whole outline in one rasterizer pass over clip, through blendSpans;
// the rasterizer's result.
int drawInOnePass(FT_Outline *outline, const Rect &clip, const PixelBufferView &view, const Brush &brush)
{
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0)
        return -1;
    PathSpanTarget target{&view, &brush, 256};
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = &target;
    params.clip_box = FT_BBox{clip.x1, clip.y1, clip.x2 + 1, clip.y2 + 1};
    return FT_Outline_Render(library, outline, &params);
}

int differingPixels(const Surface &a, const Surface &b)
{
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        differing += a.pixels[i] != b.pixels[i];
    return differing;
}

} // namespace

// Two shallow 1 px lines far apart in one path: the path's rows are crowded
// only where the lines are, which its average row does not show, and one
// rasterizer pass gives up on the first crowded row.
TEST(PathRasterizerTest, TwoShallowLinesFarApartAreDrawnWhole)
{
    Surface surface{1000, 400};
    PathBuilder lines;
    lines.moveTo(10, 50.3f).lineTo(990, 52.7f).moveTo(10, 200.3f).lineTo(990, 202.7f);
    OutlineMapper *m = OutlineMapper::create(&lines.data(), PathFillRule_NonZero);
    m->setStrokeProperties(StrokeProperties{1, 4, FlatCap, MiterJoin});
    ASSERT_TRUE(blendOutlinePath(surface.view, m, nullptr, surface.whole(), nullptr, &white, 256));

    Surface onePass{1000, 400};
    EXPECT_EQ(drawInOnePass(m->mapPathToOutline(false), onePass.whole(), onePass.view, white), FT_Err_Raster_Overflow);
    m->free();

    for (const int top : {40, 190}) {
        SCOPED_TRACE(testing::Message() << "line from row " << top);
        for (int x = 11; x < 989; ++x)
            ASSERT_NEAR(surface.columnAlpha(x, top, top + 20), 255, 3) << "column " << x;
    }
}

// Random outlines crowding some rows (shallow stroked lines, zigzags and
// thin combs, clipped or not): drawn as planned, in forced strips 32 px wide,
// and in one tile of the whole area whose crowded rows must be drawn again
// in smaller pieces, they give the same pixels; and the same as one
// rasterizer pass wherever one pass succeeds.
TEST(PathRasterizerTest, CrowdedOutlinesGiveThePixelsOfNarrowStripsAndOfOnePass)
{
    constexpr int w = 1000, h = 300;
    std::mt19937 random(97);
    auto uniform = [&random](double low, double high) {
        return float(std::uniform_real_distribution<double>(low, high)(random));
    };
    const Brush brush(Rgba32(0xC0336699u));
    int onePassFailures = 0;
    constexpr int outlines = 36;
    for (int i = 0; i < outlines; ++i) {
        SCOPED_TRACE(testing::Message() << "outline " << i);
        PathBuilder path;
        bool fill = false;
        float strokeWidth = uniform(0.5, 3);
        const float y0 = uniform(20, 260);
        switch (i % 3) {
        case 0: // shallow lines across, in nearby rows
            for (int k = int(uniform(1, 5)); k > 0; --k) {
                const float y = y0 + uniform(0, 10);
                path.moveTo(uniform(0, 200), y).lineTo(uniform(800, 1000), y + uniform(-4, 4));
            }
            break;
        case 1: { // a zigzag of shallow segments
            path.moveTo(5, y0);
            for (float x = 5; x < 990;) {
                x += uniform(60, 300);
                path.lineTo(std::min(x, 995.f), y0 + uniform(-3, 3));
            }
            strokeWidth = uniform(0.7, 2.5);
            break;
        }
        default: { // a thin comb, filled
            fill = true;
            path.moveTo(5, y0);
            for (float x = 5; x < 990;) {
                x = std::min(x + uniform(30, 200), 995.f);
                path.lineTo(x, y0 + uniform(-1, 1));
            }
            path.lineTo(995, y0 + 2.5f);
            for (float x = 995; x > 10;) {
                x = std::max(x - uniform(30, 200), 5.f);
                path.lineTo(x, y0 + 1.5f + uniform(-1, 1));
            }
            path.close();
            break;
        }
        }
        // Every fourth clipped around the outline's rows.
        const Rect clip = i % 4 == 3
                              ? Rect(std::int16_t(uniform(0, 300)), std::int16_t(std::max(0.f, y0 - uniform(0, 30))),
                                     std::int16_t(uniform(600, 999)),
                                     std::int16_t(std::min(h - 1.f, y0 + uniform(0, 30))))
                              : Rect(0, 0, w - 1, h - 1);
        OutlineMapper *m = OutlineMapper::create(&path.data(), i % 2 ? PathFillRule_NonZero : PathFillRule_OddEven);
        m->setStrokeProperties(StrokeProperties{strokeWidth, 4, FlatCap, i % 2 ? MiterJoin : RoundJoin});

        Surface planned{w, h};
        ASSERT_TRUE(
            blendOutlinePath(planned.view, m, nullptr, clip, fill ? &brush : nullptr, fill ? nullptr : &brush, 256));
        FT_Outline *outline = m->mapPathToOutline(fill);
        ASSERT_NE(outline, nullptr);
        const PathRasterTiles tiles = planPathRasterTiles(*outline, clip);
        Surface narrow{w, h};
        PathRasterTiles narrowTiles = tiles;
        narrowTiles.stripWidth = 32;
        PathSpanTarget narrowTarget{&narrow.view, &brush, 256};
        ASSERT_EQ(rasterizePathTiles(outline, narrowTiles, &narrowTarget), 0);
        Surface oneTile{w, h};
        PathRasterTiles oneTileTiles = tiles;
        oneTileTiles.stripWidth = std::max(1L, tiles.right - tiles.left);
        oneTileTiles.bandHeight = std::max(1L, tiles.bottom - tiles.top);
        PathSpanTarget oneTileTarget{&oneTile.view, &brush, 256};
        ASSERT_EQ(rasterizePathTiles(outline, oneTileTiles, &oneTileTarget), 0);
        Surface onePass{w, h};
        const int onePassResult = drawInOnePass(outline, clip, onePass.view, brush);
        m->free();

        ASSERT_NE(narrow.pixels, Surface({w, h}).pixels);
        EXPECT_EQ(differingPixels(planned, narrow), 0);
        EXPECT_EQ(differingPixels(oneTile, narrow), 0);
        if (onePassResult == 0)
            EXPECT_EQ(differingPixels(onePass, narrow), 0);
        else
            ++onePassFailures;
    }
    // The table holds outlines one pass cannot draw, and outlines it can.
    EXPECT_GT(onePassFailures, 0);
    EXPECT_LT(onePassFailures, outlines);
}

TEST(PathRasterizerTest, RasterizerFailureIsReturnedAndLogged)
{
    // The last contour ends before the last point: the rasterizer refuses it.
    FT_Vector points[3] = {{0, 0}, {640, 0}, {0, 640}};
    char tags[3] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
    short contours[1] = {1};
    FT_Outline outline{1, 3, points, tags, contours, 0};
    Canvas canvas;
    PathSpanTarget target{&canvas.view, &white, 256};
    Oru::Testing::TestPlatform::instance().clearConsole();
    const int error = rasterizePath(&outline, wholeCanvas, &target);
    EXPECT_NE(error, 0);
    EXPECT_EQ(Oru::Testing::TestPlatform::instance().console(),
              "Path not drawn whole: rasterizer error " + std::to_string(error) + "\n");
}

// Outline points beyond the rasterizer's range: the outline is clipped to a
// box around the clip, so edges and curves crossing the surface keep their
// course, and the winding inside holds. Columns of a 400 x 300 surface
// against their exact coverage.
TEST(PathRasterizerTest, FarVerticesKeepTheirEdgesAndCurvesInPlace)
{
    constexpr int w = 400, h = 300;
    // Exactly representable far points: y = x^2 / 1024 as a quadratic and
    // y = x^3 / 2^19 as a cubic, each closed far below.
    constexpr float half = 1048576, parabola = 1073741824;
    constexpr float cubicHalf = 1572864, cubicHeight = 7421703487488.f, below = 1099511627776.f;
    struct Case {
        const char *name;
        PathBuilder path;
        PathFillRule rule;
        Transform transform;
        double (*column)(int x); // the exact coverage of column x
    };
    auto wedge = [](int x) { return 200 - 0.01 * (x + 0.5); };
    auto quadratic = [](int x) { return 300 - (std::pow(x + 1, 3) - std::pow(x, 3)) / 3 / 1024; };
    auto cubic = [](int x) { return 300 - (std::pow(x + 1, 4) - std::pow(x, 4)) / 4 / 524288; };
    auto frameWithHole = [](int x) { return x >= 100 && x < 300 ? 200.0 : 300.0; };
    auto full = [](int) { return 300.0; };
    Case cases[] = {
        {"wedge below y = 100 + x / 100", {}, PathFillRule_NonZero, Transform(), wedge},
        {"the wedge scaled up by its transform", {}, PathFillRule_NonZero, Transform::fromScale(1e6f, 1e6f), wedge},
        {"parabola", {}, PathFillRule_NonZero, Transform(), quadratic},
        {"cubic", {}, PathFillRule_NonZero, Transform(), cubic},
        {"far frame, hole, even-odd", {}, PathFillRule_OddEven, Transform(), frameWithHole},
        {"far frame, reversed hole, non-zero", {}, PathFillRule_NonZero, Transform(), frameWithHole},
        {"far frame, hole of its direction, non-zero", {}, PathFillRule_NonZero, Transform(), full},
    };
    cases[0].path.polygon({{-1e6f, -9900}, {1e6f, 10100}, {1e6f, 1e6f}, {-1e6f, 1e6f}});
    cases[1].path.polygon({{-1, -0.0099f}, {1, 0.0101f}, {1, 1}, {-1, 1}});
    cases[2].path.moveTo(-half, parabola).quadTo(0, -parabola, half, parabola).lineTo(half, below).lineTo(-half, below);
    cases[3]
        .path.moveTo(-cubicHalf, -cubicHeight)
        .cubicTo(-cubicHalf / 3, cubicHeight, cubicHalf / 3, -cubicHeight, cubicHalf, cubicHeight)
        .lineTo(cubicHalf, below)
        .lineTo(-cubicHalf, below)
        .close();
    for (int c = 4; c < 7; ++c)
        cases[c].path.polygon({{-1e6f, -1e6f}, {1e6f, -1e6f}, {1e6f, 1e6f}, {-1e6f, 1e6f}});
    cases[4].path.polygon({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    cases[5].path.polygon({{100, 100}, {100, 200}, {300, 200}, {300, 100}});
    cases[6].path.polygon({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface{w, h};
        OutlineMapper *m = OutlineMapper::create(&c.path.data(), c.rule);
        ASSERT_TRUE(blendOutlinePath(surface.view, m, &c.transform, surface.whole(), &white, nullptr, 256));
        m->free();
        double total = 0, exact = 0;
        for (int x = 0; x < w; ++x) {
            const double column = surface.columnAlpha(x, 0, h) / 255.0;
            // The rasterizer draws curves as lines within about 1/8 pixel.
            ASSERT_NEAR(column, c.column(x), 0.15) << "column " << x;
            total += column;
            exact += c.column(x);
        }
        EXPECT_NEAR(total, exact, exact * 0.001);
    }
    // The wedge's edge crosses the last column at y = 104 (the first row at
    // least half covered there), not 11 rows lower as with its far points
    // pulled in one by one.
    Surface surface{w, h};
    OutlineMapper *m = OutlineMapper::create(&cases[0].path.data(), PathFillRule_NonZero);
    ASSERT_TRUE(blendOutlinePath(surface.view, m, nullptr, surface.whole(), &white, nullptr, 256));
    m->free();
    int edgeRow = 0;
    while (edgeRow < h && surface.alphaAt(w - 1, edgeRow) < 128)
        ++edgeRow;
    EXPECT_EQ(edgeRow, 104);
    EXPECT_NEAR(surface.columnAlpha(w - 1, 0, h) / 255.0, 196.005, 0.02);
}

// The answers to the strokes of far paths: drawn (true) when cut to a box
// the stroker takes, at any distance; refused (false) when the transform
// puts the clip's preimage beyond the stroker's range.
TEST(PathRasterizerTest, FarStrokesAnswerWhetherTheyWereDrawn)
{
    const StrokeProperties pen{2.5f, 2, FlatCap, MiterJoin};
    auto strokeOf = [&](const PathData &path, const Transform &transform) {
        Surface surface{300, 200};
        OutlineMapper *m = OutlineMapper::create(&path, PathFillRule_NonZero);
        m->setStrokeProperties(pen);
        const bool drawn = blendOutlinePath(surface.view, m, &transform, surface.whole(), nullptr, &white, 256);
        m->free();
        return drawn;
    };
    for (float far : {1e6f, 1e30f, 1.7e38f, 1.71e38f, 3e38f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(far);
        PathBuilder square;
        square.polygon({{-far, -far}, {far, -far}, {far, far}, {-far, far}});
        PathBuilder line;
        line.moveTo(-far, 100).lineTo(far, 100);
        EXPECT_TRUE(strokeOf(square.data(), Transform()));
        EXPECT_TRUE(strokeOf(line.data(), Transform()));
        if (far > 1e18f) {
            EXPECT_FALSE(strokeOf(line.data(), Transform::fromScale(1e-20f, 1e-20f)));
        }
    }
}
