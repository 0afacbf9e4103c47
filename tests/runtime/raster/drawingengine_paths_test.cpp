#include "runtime/raster/drawingengine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/platforminterface/strokestyle.h"
#include "runtime/raster/graphicsdevice.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/platforminterface/pathbuilder.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::CpuDevice;
using Oru::Testing::MemoryDrawingDevice;
using Oru::Testing::PathBuilder;

constexpr auto Over = DrawingEngine::BlendMode_SourceOver;

// Only synchronisation is the port's; the paths are the base class's.
class SynchronizingEngine : public DrawingEngine
{
public:
    void synchronizeForCpuAccess(DrawingDevice *, const Rect &rect) override { synchronized.push_back(rect); }
    std::vector<Rect> synchronized;
};

TEST(DrawingEnginePaths, FillsThroughTheTransformInsideTheClip)
{
    PathBuilder square;
    square.polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    for (PixelFormat format : {PixelFormat_RGB32, PixelFormat_RGB565}) {
        CpuDevice device(format, 10, 10);
        DrawingEngine *engine = device.engine();
        DrawingEngine::Path *path = engine->allocatePath(&square.data(), PathFillRule_NonZero);
        ASSERT_NE(path, nullptr);
        const Brush red(Rgba32(0xFFFF0000u));
        engine->blendPath(&device.device(), path, Transform::fromTranslation(1, 0), Rect(0, 0, 5, 9), &red, nullptr,
                          256, Over);
        const auto at = [&](int x, int y) {
            return format == PixelFormat_RGB32 ? device.pixel32(x, y) & 0x00FFFFFFu : device.pixel16(x, y);
        };
        const std::uint32_t filled = format == PixelFormat_RGB32 ? 0xFF0000u : 0xF800u;
        EXPECT_EQ(at(3, 2), filled);
        EXPECT_EQ(at(5, 5), filled);
        EXPECT_EQ(at(2, 4), 0u);
        EXPECT_EQ(at(3, 6), 0u);
        // Right of the clip.
        EXPECT_EQ(at(6, 4), 0u);
        path->free();
    }
}

TEST(DrawingEnginePaths, StrokesWithTheStoredPen)
{
    PathBuilder line;
    line.moveTo(1, 5).lineTo(9, 5);
    CpuDevice device(PixelFormat_RGB32, 10, 10);
    DrawingEngine *engine = device.engine();
    DrawingEngine::Path *path = engine->allocatePath(&line.data(), PathFillRule_OddEven);
    ASSERT_NE(path, nullptr);
    StrokeProperties pen;
    pen.width = 2.f;
    engine->setStrokeProperties(path, pen);
    const Brush green(Rgba32(0xFF00FF00u));
    engine->blendPath(&device.device(), path, Transform(), Rect(0, 0, 9, 9), nullptr, &green, 256, Over);
    EXPECT_EQ(device.pixel32(5, 4) & 0x00FFFFFFu, 0x00FF00u);
    EXPECT_EQ(device.pixel32(5, 5) & 0x00FFFFFFu, 0x00FF00u);
    EXPECT_EQ(device.pixel32(5, 3) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(device.pixel32(5, 6) & 0x00FFFFFFu, 0u);
    path->free();
}

TEST(DrawingEnginePaths, SynchronisesTheClipFirst)
{
    PathBuilder square;
    square.polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    SynchronizingEngine port;
    registerCpuDrawingEngines();
    MemoryDrawingDevice device(PixelFormat_RGB565, 8, 8, 0, &port);
    DrawingEngine::Path *path = port.allocatePath(&square.data(), PathFillRule_NonZero);
    ASSERT_NE(path, nullptr);
    const Brush white(Rgba32(0xFFFFFFFFu));
    port.blendPath(&device.device(), path, Transform(), Rect(1, 1, 6, 6), &white, nullptr, 256, Over);
    ASSERT_EQ(port.synchronized.size(), 1u);
    EXPECT_EQ(port.synchronized[0], Rect(1, 1, 6, 6));
    path->free();
}

TEST(DrawingEnginePaths, GraphicsDeviceKeepsTheCachedPath)
{
    PathBuilder glyph;
    glyph.polygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    CpuDevice device(PixelFormat_RGB32, 12, 6);
    Private::GraphicsDevice graphics(&device.device());
    DrawingEngine::Path *cache = nullptr;
    graphics.blendPath(Transform::fromTranslation(1, 1), &cache, &glyph.data(), Rgba32(0xFF0000FFu));
    ASSERT_NE(cache, nullptr);
    DrawingEngine::Path *first = cache;
    graphics.blendPath(Transform::fromTranslation(6, 1), &cache, &glyph.data(), Rgba32(0xFF0000FFu));
    EXPECT_EQ(cache, first);
    EXPECT_EQ(device.pixel32(2, 2) & 0x00FFFFFFu, 0x0000FFu);
    EXPECT_EQ(device.pixel32(7, 2) & 0x00FFFFFFu, 0x0000FFu);
    EXPECT_EQ(device.pixel32(5, 2) & 0x00FFFFFFu, 0u);
    cache->free();
}

// A 300 x 200 RGB32 device, black, drawn in opaque white through its CPU
// engine: a pixel's blue byte is its coverage.
struct WhiteOnBlack {
    CpuDevice device{PixelFormat_RGB32, 300, 200};
    const Brush white{Rgba32(0xFFFFFFFFu)};

    // Fills (no pen) or strokes the path over the whole device; the console
    // lines it wrote.
    std::string draw(const PathData &data, const StrokeProperties *pen, const Transform &transform = Transform())
    {
        DrawingEngine *engine = device.engine();
        DrawingEngine::Path *path = engine->allocatePath(&data, PathFillRule_NonZero);
        EXPECT_NE(path, nullptr);
        if (!path)
            return {};
        if (pen)
            engine->setStrokeProperties(path, *pen);
        Testing::TestPlatform::instance().clearConsole();
        engine->blendPath(&device.device(), path, transform, Rect(0, 0, 299, 199), pen ? nullptr : &white,
                          pen ? &white : nullptr, 256, Over);
        path->free();
        return Testing::TestPlatform::instance().console();
    }
    int coverage(int x, int y) { return int(device.pixel32(x, y) & 0xFFu); }
    int coveredPixels()
    {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                n += coverage(x, y) != 0;
        return n;
    }
    // The rows with a covered pixel in every column and the rows with one in
    // any; -1 for a row of neither.
    std::vector<int> rowsCoveredInEveryColumn()
    {
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y) {
            int columns = 0;
            for (int x = 0; x < 300; ++x)
                columns += coverage(x, y) != 0;
            if (columns == 300)
                rows.push_back(y);
            else if (columns != 0)
                rows.push_back(-1);
        }
        return rows;
    }
};

// A square and a horizontal line whose points lie far off the device, up to
// the end of the float range: the stroke covers what its geometry covers
// (none of the square, the band of the line's 2.5 px pen across rows 98 to
// 101) whatever the pen's caps and joins, and the fills stay as they are.
TEST(DrawingEnginePaths, StrokesOfFarPointsCoverTheirGeometry)
{
    const float inf = std::numeric_limits<float>::infinity();
    const StrokeProperties pens[] = {
        {2.5f, 2.f, FlatCap, MiterJoin},
        {2.5f, 4.f, SquareCap, BevelJoin},
        {2.5f, 2.f, RoundCap, RoundJoin},
    };
    for (float far : {1e6f, 1e30f, 1.7e38f, 1.71e38f, 3e38f, inf}) {
        SCOPED_TRACE(far);
        PathBuilder square;
        square.polygon({{-far, -far}, {far, -far}, {far, far}, {-far, far}});
        PathBuilder line;
        line.moveTo(-far, 100).lineTo(far, 100);
        for (const StrokeProperties &pen : pens) {
            SCOPED_TRACE(int(pen.capStyle) * 10 + int(pen.joinStyle));
            WhiteOnBlack squareStroke;
            EXPECT_EQ(squareStroke.draw(square.data(), &pen), "");
            EXPECT_EQ(squareStroke.coveredPixels(), 0);
            WhiteOnBlack lineStroke;
            EXPECT_EQ(lineStroke.draw(line.data(), &pen), "");
            EXPECT_EQ(lineStroke.rowsCoveredInEveryColumn(), (std::vector<int>{98, 99, 100, 101}));
            EXPECT_EQ(lineStroke.coverage(150, 99), 255);
            EXPECT_EQ(lineStroke.coverage(150, 100), 255);
        }
        WhiteOnBlack squareFill;
        EXPECT_EQ(squareFill.draw(square.data(), nullptr), "");
        EXPECT_EQ(squareFill.coveredPixels(), 300 * 200);
        WhiteOnBlack lineFill;
        EXPECT_EQ(lineFill.draw(line.data(), nullptr), "");
        EXPECT_EQ(lineFill.coveredPixels(), 0);
    }
}

// Two corners inside the device whose legs run off it, into it from far off
// and out again: cut before it is stroked, the far path gives the very
// pixels of the near one, and the cut ends' caps stay off the device.
TEST(DrawingEnginePaths, FarLegsOfCornersKeepTheirStroke)
{
    const float inf = std::numeric_limits<float>::infinity();
    auto corner = [](float far) {
        PathBuilder b;
        b.moveTo(40.5f, -far).lineTo(40.5f, 50.5f).lineTo(150.25f, 50.5f).lineTo(150.25f, far).lineTo(-far, far);
        return b;
    };
    const StrokeProperties pens[] = {
        {3.f, 2.f, SquareCap, MiterJoin},
        {3.f, 2.f, RoundCap, RoundJoin},
    };
    for (const StrokeProperties &pen : pens) {
        WhiteOnBlack nearDrawing;
        PathBuilder nearCorner = corner(1000);
        EXPECT_EQ(nearDrawing.draw(nearCorner.data(), &pen), "");
        ASSERT_EQ(nearDrawing.coverage(40, 20), 255);
        ASSERT_EQ(nearDrawing.coverage(150, 50), 255);
        ASSERT_EQ(nearDrawing.coverage(150, 150), 255);
        ASSERT_EQ(nearDrawing.coverage(40, 150), 0);
        ASSERT_EQ(nearDrawing.coverage(200, 150), 0);
        for (float far : {1e20f, 1e30f, 3e38f, inf}) {
            SCOPED_TRACE(far);
            WhiteOnBlack farDrawing;
            PathBuilder farCorner = corner(far);
            EXPECT_EQ(farDrawing.draw(farCorner.data(), &pen), "");
            EXPECT_EQ(farDrawing.device.buffer(), nearDrawing.device.buffer());
        }
    }
}

// A far path under a transform whose preimage of the device lies beyond the
// stroker's range (a 10 px pen scaled down by 1e20), or that cannot be
// undone, cannot be cut to a box the stroker takes: nothing is drawn, and
// the console says so.
TEST(DrawingEnginePaths, FarStrokeBeyondTheStrokersRangeIsLoggedNotDrawn)
{
    PathBuilder line;
    line.moveTo(-1e30f, 0).lineTo(1e30f, 0);
    const StrokeProperties pen{1e21f, 2.f, FlatCap, BevelJoin};
    for (const Transform &scale : {Transform::fromScale(1e-20f, 1e-20f), Transform::fromScale(0, 1)}) {
        WhiteOnBlack drawing;
        EXPECT_EQ(drawing.draw(line.data(), &pen, scale * Transform::fromTranslation(0, 100)),
                  "Path not drawn: its stroke lies beyond the stroker's range\n");
        EXPECT_EQ(drawing.coveredPixels(), 0);
    }
}

} // namespace
