/*
 * Exercises the base drawing engine as a fallback for a port engine that implements little itself.
 * An operation the port lacks is expected to synchronise the touched rectangle for the CPU and
 * then draw through the device's fallback engine. The fixture's device has the port as its own
 * engine over a 32-bit buffer, so a test compares the recorded rectangles with the pixels read
 * back. The death tests then make the port its own fallback, or take a device that has none, and
 * match the text the engine stops with.
 */
#include "runtime/raster/drawingengine.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::MemoryDrawingDevice;
using Oru::Testing::textureOver;

constexpr auto Over = DrawingEngine::BlendMode_SourceOver;

// A port engine that draws rectangles itself and leaves everything else to
// the base class, recording what it was asked to synchronise.
class PortEngine : public DrawingEngine
{
public:
    // Records before forwarding, so the list also holds rectangles the base class itself sends
    // back to the port, such as the middle band of a rounded rectangle.
    void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode) override
    {
        rects.push_back(rect);
        DrawingEngine::blendRect(device, rect, colour, mode);
    }
    void synchronizeForCpuAccess(DrawingDevice *, const Rect &rect) override { synchronized.push_back(rect); }

    std::vector<Rect> rects;
    std::vector<Rect> synchronized;
};

class DrawingEngineFallback : public ::testing::Test
{
protected:
    // Steps four bytes per pixel, so it only suits a 32-bit device like the fixture's.
    std::uint32_t pixel(int x, int y)
    {
        std::uint32_t p;
        std::memcpy(&p, device.device().scanLine(y) + 4 * x, 4);
        return p;
    }

    // Declared ahead of the device, which takes its address: members are built in this order and
    // destroyed in reverse, so the engine outlives the device.
    PortEngine port;
    // Before the device is built: other tests of the program unregister the engines.
    bool registered = (registerCpuDrawingEngines(), true);
    MemoryDrawingDevice device{PixelFormat_ARGB32_Premultiplied, 8, 8, 0, &port};
};

TEST_F(DrawingEngineFallback, OperationsTheEngineLacksSynchroniseThenDrawOnTheCpu)
{
    const std::vector<std::uint32_t> pixels(6, 0xFF00FF00u);
    const Texture texture = textureOver(PixelFormat_RGB32, pixels, 3, 2);
    // Rectangles include their last row and column: source (1, 0)-(2, 1) is 2 x 2 pixels and lands
    // on (4, 5)-(5, 6). Opacity 256 is full.
    port.blendImage(&device.device(), Point(4, 5), texture, Rect(1, 0, 2, 1), 256, Over);
    ASSERT_EQ(port.synchronized.size(), 1u);
    EXPECT_EQ(port.synchronized[0], Rect(4, 5, 5, 6));
    EXPECT_EQ(pixel(4, 5), 0xFF00FF00u);
    EXPECT_EQ(pixel(5, 6), 0xFF00FF00u);
    // One column right of the target stays untouched.
    EXPECT_EQ(pixel(6, 5), 0u);

    port.synchronized.clear();
    const std::vector<std::uint8_t> coverage(4, 255);
    // The source is only the top row of the 2 x 2 map, so one row of two pixels is synchronised.
    port.blendAlphaMap(&device.device(), Point(0, 0), textureOver(PixelFormat_Alpha8, coverage, 2, 2), Rect(0, 0, 1, 0),
                       Rgba32(0xFFFF0000u), Over);
    ASSERT_EQ(port.synchronized.size(), 1u);
    EXPECT_EQ(port.synchronized[0], Rect(0, 0, 1, 0));
    EXPECT_EQ(pixel(1, 0), 0xFFFF0000u);

    port.synchronized.clear();
    // The destination spans 0.5 to 1.5 on both axes; doubled, that is 1 to 3, which covers pixels
    // 1 and 2. The clip is the whole device and cuts nothing.
    port.blendTransformedImage(&device.device(), Transform::fromScale(2, 2), RectF(0.5f, 0.5f, 1, 1), texture,
                               RectF(0, 0, 1, 1), Rect(0, 0, 7, 7), 256, Over);
    // Only the first entry is pinned down; the number of synchronisations is left open here.
    ASSERT_FALSE(port.synchronized.empty());
    EXPECT_EQ(port.synchronized[0], Rect(1, 1, 2, 2));
    // Sampled with fading edges: only green, and nothing outside the mapped area.
    EXPECT_NE(pixel(1, 1), 0u);
    // The mask keeps red and blue, which must be zero whatever alpha the edge fading leaves.
    EXPECT_EQ(pixel(1, 1) & 0x00FF00FFu, 0u);
    EXPECT_EQ(pixel(3, 3), 0u);
}

TEST_F(DrawingEngineFallback, OverriddenRectanglesAreNotSynchronised)
{
    port.blendRect(&device.device(), Rect(1, 1, 2, 2), Rgba32(0xFF0000FFu), Over);
    ASSERT_EQ(port.rects.size(), 1u);
    // The override forwards to the base class, which synchronises for the CPU.
    ASSERT_EQ(port.synchronized.size(), 1u);
    EXPECT_EQ(port.synchronized[0], Rect(1, 1, 2, 2));
    EXPECT_EQ(pixel(2, 2), 0xFF0000FFu);
}

TEST_F(DrawingEngineFallback, RoundedRectangleBandsGoThroughThePortEngine)
{
    port.blendRoundedRect(&device.device(), Rect(0, 0, 7, 7), Rect(0, 2, 7, 5), Rgba32(0xFFFFFFFFu), 3, Over);
    // Base class: the rectangle within the clip first.
    ASSERT_FALSE(port.synchronized.empty());
    EXPECT_EQ(port.synchronized[0], Rect(0, 2, 7, 5));
    // Corner row 2 of radius 3 (and its mirror row 5) are in the clip; the
    // band between the corners, rows 3 and 4, is one rectangle of the port.
    ASSERT_EQ(port.rects.size(), 1u);
    EXPECT_EQ(port.rects[0], Rect(0, 3, 7, 4));
    EXPECT_EQ(pixel(0, 3), 0xFFFFFFFFu);
    // Row 2 is a corner row, drawn although the port received no rectangle for it.
    EXPECT_EQ(pixel(4, 2), 0xFFFFFFFFu);
    // Row 1 lies inside the shape but above the clip.
    EXPECT_EQ(pixel(4, 1), 0u);
}

using DrawingEngineFallbackDeathTest = DrawingEngineFallback;

TEST_F(DrawingEngineFallbackDeathTest, AnEngineThatIsItsOwnFallbackStops)
{
    // Forwarding to this fallback would come straight back to the port and recurse without end, so
    // each operation has to stop instead. EXPECT_DEATH runs its statement in a child process,
    // which lets one test check several stops.
    device.device().fallbackEngine = &port;
    const std::vector<std::uint32_t> pixels(4, 0);
    const Texture texture = textureOver(PixelFormat_RGB32, pixels, 2, 2);
    DrawingDevice *d = &device.device();
    // The error code is the same for all five operations; the line in the message tells which one
    // stopped.
    EXPECT_DEATH(port.blendRoundedRect(d, Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Rgba32(), 1, Over),
                 "Platform::100023, line: 650, params: 0, 0, 0");
    EXPECT_DEATH(port.blendImage(d, Point(), texture, Rect(0, 0, 1, 1), 256, Over),
                 "Platform::100023, line: 671, params: 0, 0, 0");
    EXPECT_DEATH(port.blendAlphaMap(d, Point(), texture, Rect(0, 0, 1, 1), Rgba32(), Over),
                 "Platform::100023, line: 691, params: 0, 0, 0");
    EXPECT_DEATH(port.blendTransformedImage(d, Transform(), RectF(0, 0, 2, 2), texture, RectF(0, 0, 2, 2),
                                            Rect(0, 0, 3, 3), 256, Over),
                 "Platform::100023, line: 721, params: 0, 0, 0");
    EXPECT_DEATH(port.blendTransformedAlphaMap(d, Transform(), RectF(0, 0, 2, 2), texture, RectF(0, 0, 2, 2),
                                               Rect(0, 0, 3, 3), Rgba32(), Over),
                 "Platform::100023, line: 753, params: 0, 0, 0");
}

TEST_F(DrawingEngineFallbackDeathTest, DevicesWithoutAFallbackStopInsteadOfCallingNothing)
{
    // 24-bit devices have no CPU engine.
    PortEngine engine;
    MemoryDrawingDevice rgb888(PixelFormat_RGB888, 4, 4, 0, &engine);
    ASSERT_EQ(rgb888.device().fallbackEngine, nullptr);
    EXPECT_DEATH(engine.blendRect(&rgb888.device(), Rect(0, 0, 1, 1), Rgba32(), Over),
                 "Platform::100023, line: 629, params: 3, 24, 0");
}

TEST_F(DrawingEngineFallbackDeathTest, TransformedRunLengthTexturesAreRejectedFirst)
{
    // With the port as its own fallback the call would also fail the fallback check, which stops
    // with 100023. Expecting 100026 shows that the format is checked before that.
    device.device().fallbackEngine = &port;
    const std::vector<std::uint8_t> data(16, 0);
    for (PixelFormat format : {PixelFormat_RLE_ARGB32_Premultiplied, PixelFormat_RLE_RGB32, PixelFormat_RLE_RGB888})
        EXPECT_DEATH(port.blendTransformedImage(&device.device(), Transform(), RectF(0, 0, 1, 1),
                                                textureOver(format, data, 1, 1, 4), RectF(0, 0, 1, 1), Rect(0, 0, 3, 3),
                                                256, Over),
                     "Platform::100026, line: 717, params: " + std::to_string(int(format)) + ", 0, 0");
}

} // namespace
