// The render-tree tests' items (render_items.h), a drawing engine that
// records and counts what reaches it before the CPU engine draws it, and the
// fixture on the test platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/images/texture.h"
#include "runtime/items/item.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/items/itemstyle.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/items/rendercontext.h"
#include "runtime/render/renderer.h"
#include "runtime/items/rendernodes.h"
#include "tests/runtime/render/render_items.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace RenderTest {

// Counts the draws that reach it and draws them with the CPU engine.
class RecordingEngine : public DrawingEngine
{
public:
    struct Call {
        const char *operation;
        Rect rect;
        Rgba32 colour;
        int radius;
    };

    void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode) override
    {
        if (m_depth == 0)
            calls.push_back({"rect", rect, colour, 0});
        cpu()->blendRect(device, rect, colour, mode);
    }
    // The CPU engine fills the straight parts of a rounded rectangle through
    // the device's engine again; only the outer call is recorded.
    void blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour, int radius,
                          BlendMode mode) override
    {
        calls.push_back({"rounded", rect, colour, radius});
        ++m_depth;
        cpu()->blendRoundedRect(device, rect, clip, colour, radius, mode);
        --m_depth;
    }
    void blendAlphaMap(DrawingDevice *device, Point destination, const Oru::PlatformInterface::Texture &texture,
                       const Rect &source, Rgba32 colour, BlendMode mode) override
    {
        calls.push_back({"alphamap", Rect(destination, source.size()), colour, 0});
        cpu()->blendAlphaMap(device, destination, texture, source, colour, mode);
    }
    void blendImage(DrawingDevice *device, Point destination, const Oru::PlatformInterface::Texture &texture,
                    const Rect &source, int opacity, BlendMode mode) override
    {
        calls.push_back({"image", Rect(destination, source.size()), Rgba32(), 0});
        cpu()->blendImage(device, destination, texture, source, opacity, mode);
    }
    void blendTransformedImage(DrawingDevice *device, const Transform &transform,
                               const Oru::PlatformInterface::RectF &destinationRect,
                               const Oru::PlatformInterface::Texture &texture,
                               const Oru::PlatformInterface::RectF &sourceRect, const Rect &clip, int opacity,
                               BlendMode mode) override
    {
        calls.push_back({"transformed", clip, Rgba32(), 0});
        cpu()->blendTransformedImage(device, transform, destinationRect, texture, sourceRect, clip, opacity, mode);
    }

    int count(const char *operation) const
    {
        int n = 0;
        for (const auto &c : calls)
            n += std::string(c.operation) == operation;
        return n;
    }

    std::vector<Call> calls;

private:
    int m_depth = 0;
    static DrawingEngine *cpu() { return Oru::Testing::CpuDevice::registeredCpuEngineFor(PixelFormat_RGB32); }
};

// An RGB32 memory device drawn through a recording engine.
class RecordingDevice : public Oru::Testing::MemoryDrawingDevice
{
public:
    RecordingDevice(int w, int h) : MemoryDrawingDevice(PixelFormat_RGB32, w, h, 0, &engine)
    {
        device().fallbackEngine = Oru::Testing::CpuDevice::registeredCpuEngineFor(PixelFormat_RGB32);
    }
    std::uint32_t pixel(int px, int py)
    {
        std::uint32_t v;
        std::memcpy(&v, device().bits + py * device().bytesPerLine + px * 4, 4);
        return v & 0x00FFFFFFu;
    }
    RecordingEngine engine;
};

class RenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Oru::Testing::TestPlatform::instance().reset();
        opaqueIndexer.clear();
    }

    // Node rectangles of the whole tree, as the frame does before drawing.
    static void prepare(ItemBase &root) { root.prepareRenderNode(WholeLayer, Point(), 1.0, true); }
};

} // namespace RenderTest
