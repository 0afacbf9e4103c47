// A scene on the test platform for the frame pipeline tests: one 64 x 48
// RGB32 screen whose frame device records every rectangle fill, and a
// plain root with two rectangles installed through the application.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/item.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/rectangle.h"
#include "runtime/items/screenitem.h"
#include "runtime/raster/cpudrawingengines.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/render/framepipeline.h"
#include "runtime/render/runtimewiring.h"
#include "tests/runtime/support/memorydrawingdevice.h"
#include "tests/runtime/support/recordinglayerengine.h"
#include "tests/runtime/support/testplatform.h"

namespace FrameTest {

using namespace Oru::Private;
using Oru::PlatformInterface::DrawingDevice;
using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::Rgba32;
using Oru::Testing::TestPlatform;

// Runs real frames through an Application against a memory device and lets a test judge them by
// the platform's call list, by the strings in engine.fills and by the pixels. SetUp prepares
// platform, device, runtime and application; a test then calls install() to place the scene and
// frame() for each frame it wants. frame() empties both logs before the repaint, so they describe
// that repaint alone. For an area check, fillGuard() goes before the frame and changedArea() after
// it.
inline std::string text(const Rect &r)
{
    return std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) + " " + std::to_string(r.y2);
}

// Records rectangle fills, then draws them on the CPU fallback.
class RecordingEngine : public Oru::PlatformInterface::DrawingEngine
{
public:
    // Logs corners, mode and the colour in decimal: a source fill of 0xFFFF0000 over the left
    // rectangle reads "5 5 14 14 source 4294901760". Handing on to the base class is what puts the
    // pixels in the buffer for pixel() and changedArea().
    void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode) override
    {
        fills.push_back(text(rect) + (mode == BlendMode_Source ? " source " : " over ") + std::to_string(colour.value));
        DrawingEngine::blendRect(device, rect, colour, mode);
    }
    std::vector<std::string> fills;
};

// The rectangles cover 5 5 14 14 and 40 5 49 14. The gap between them lets a test tell which of
// the two a fill belongs to.
struct Scene : Items::Item {
    Scene()
    {
        width.setValue(64);
        height.setValue(48);
        for (Items::Rectangle *r : {&left, &right}) {
            Items::ItemBase::appendChild(this, r);
            r->width.setValue(10);
            r->height.setValue(10);
            r->y.setValue(5);
        }
        left.x.setValue(5);
        left.color.setValue(Rgba32(0xFFFF0000u));
        right.x.setValue(40);
        right.color.setValue(Rgba32(0xFF0000FFu));
    }
    Items::Rectangle left;
    Items::Rectangle right;
};

class FrameFixture : public ::testing::Test
{
protected:
    // Differs from both scene colours. A pixel painted with exactly this value would count as
    // untouched.
    static constexpr std::uint32_t Guard = 0xDEADBEEFu;

    void SetUp() override
    {
        platform().reset();
        Oru::PlatformInterface::registerCpuDrawingEngines();
        platform().screens()[0].size = Oru::PlatformInterface::Size(64, 48);
        platform().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        device = std::make_unique<Oru::Testing::MemoryDrawingDevice>(Oru::PixelFormat_ARGB32, 64, 48, 0, &engine);
        platform().setFrameDevice(&device->device());
        installRuntime();
        ChangeEventBase::emitChangeEvents();
        app = std::make_unique<Oru::Application>();
    }
    // The scene goes while the application and runtime still exist, and the changes its removal
    // causes are emitted before either is taken down.
    void TearDown() override
    {
        scene.reset();
        ChangeEventBase::emitChangeEvents();
        app.reset();
        uninstallRuntime();
    }

    static TestPlatform &platform() { return TestPlatform::instance(); }

    // Builds the scene and installs it as the root.
    void install()
    {
        scene = std::make_unique<Scene>();
        app->setRootItem(scene.get());
    }
    // Needs install() first: the unchecked casts here and in screen() rely on setRootItem having
    // wrapped the plain root.
    Items::ItemLayer *layer() { return static_cast<Items::ItemLayer *>(scene->parentItem()); }
    Items::Screen *screen() { return static_cast<Items::Screen *>(layer()->parentItem()); }

    // One frame; the platform calls it made.
    std::vector<std::string> frame()
    {
        platform().clearCalls();
        engine.fills.clear();
        app->repaint();
        return platform().calls();
    }

    std::uint32_t pixel(int x, int y) const
    {
        // Assumes rows of 64 four-byte pixels without padding, so (5, 5) is element 325.
        // Coordinates are not range-checked.
        return reinterpret_cast<const std::uint32_t *>(device->buffer().data())[y * 64 + x];
    }
    void fillGuard()
    {
        auto *p = reinterpret_cast<std::uint32_t *>(device->buffer().data());
        std::fill(p, p + 64 * 48, Guard);
    }
    // Pixels that differ from the guard, as their bounding rectangle.
    Rect changedArea() const
    {
        // Separate changes merge into one rectangle: painting both scene rectangles gives 5 5 49
        // 14.
        Rect r;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (pixel(x, y) != Guard)
                    r |= Rect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y));
        return r;
    }

    // Declared before device, which is given its address, so it is destroyed after it.
    RecordingEngine engine;
    std::unique_ptr<Oru::Testing::MemoryDrawingDevice> device;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<Scene> scene;
};

} // namespace FrameTest
