#include "runtime/raster/drawingengine.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/platforminterface/strokestyle.h"
#include "runtime/raster/graphicsdevice.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/platforminterface/pathbuilder.h"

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

} // namespace
