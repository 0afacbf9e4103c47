// Items with drawing nodes for the render-tree tests, the style accessors
// that expose them to the renderer, and a drawing engine that records and
// counts what reaches it before the CPU engine draws it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/images/texture.h"
#include "runtime/items/item.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/rendertree/itemstyle.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/rendertree/rendercontext.h"
#include "runtime/render/renderer.h"
#include "runtime/rendertree/rendernodes.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace RenderTest {

using namespace Oru::Private;
using namespace Oru::Private::Items;
using namespace Oru::Private::RenderTree;
using namespace Oru;
using Oru::PlatformInterface::DrawingDevice;
using Oru::PlatformInterface::DrawingEngine;
using Oru::PlatformInterface::Point;
using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::Rgba32;
using Oru::PlatformInterface::Size;
using Oru::PlatformInterface::Transform;

inline const Rect WholeLayer(-32768, -32768, 32767, 32767);

class TestLayer : public Item
{
public:
    TestLayer()
    {
        setFlag(IsLayer | LayerChanged);
        extraFlags = ItemLayerExtraFlag;
        RenderContext::contextOfLayer = &contextOf;
    }
    ~TestLayer() override { context.clearDirtyNodes(); }
    Point childrenOffset() const override { return {}; }
    static RenderContext *contextOf(const ItemBase *layer)
    {
        return &const_cast<TestLayer *>(static_cast<const TestLayer *>(layer))->context;
    }
    RenderContext context{this};
};

inline Rect ownRect(const ItemBase *item)
{
    return Rect(Point(), item->size());
}

class TestRectangle : public Item
{
public:
    TestRectangle(int px, int py, int w, int h, std::uint32_t argb, double r = 0) : color(argb), radius(r)
    {
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
    }
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = ownRect(this);
        return &node;
    }
    Rgba32 color;
    double radius;
    RectangleNode node{this};
};

// An image item; its node rectangle is what a source image item reports:
// the item, or the texture's whole area when paintedArea says so.
class TestImage : public Item
{
public:
    TestImage(int px, int py, int w, int h, const RasterBuffer *image) : source(image)
    {
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
    }
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = nodeRect.isNull() ? ownRect(this) : nodeRect;
        return &node;
    }
    const RasterBuffer *source;
    ImageStyle style;
    const Transform *transform = nullptr;
    Rect nodeRect; // null: the item's rectangle
    ImageNode node{this};
};

class TestSprite : public Item
{
public:
    TestSprite(int px, int py, int w, int h)
    {
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
    }
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = ownRect(this);
        return &node;
    }
    AnimatedSpriteNode node{this};
};

// A plain item with extras, so it can clip its children.
class WithClip : public Item
{
public:
    WithClip(int px, int py, int w, int h)
    {
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
    }
    ExtraStorage_itemExtraProperties<WithClip> storage{this};
};

inline void installStyleAccess()
{
    itemStyleAccess.rectangle = [](const ItemBase *item, RectangleStyle *style) {
        auto *r = static_cast<const TestRectangle *>(item);
        style->color = r->color;
        style->radius = r->radius;
        return true;
    };
    itemStyleAccess.image = [](const ItemBase *item, ImageStyle *style) {
        *style = static_cast<const TestImage *>(item)->style;
        return true;
    };
    itemStyleAccess.imageSource = [](const ItemBase *item) { return static_cast<const TestImage *>(item)->source; };
    itemStyleAccess.transform = [](const ItemBase *item) { return static_cast<const TestImage *>(item)->transform; };
}

// A solid texture of one format.
struct TestPicture {
    TestPicture(int w, int h, std::uint32_t argb, std::uint8_t format = PixelFormat_RGB32)
        : pixels(std::size_t(w) * h, argb)
    {
        texture = Texture{reinterpret_cast<const std::uint8_t *>(pixels.data()),
                          0,
                          Texture::NoCache,
                          0,
                          0,
                          std::int16_t(w),
                          std::int16_t(h),
                          std::int16_t(w * 4),
                          format,
                          0,
                          0,
                          std::uint32_t(w * h * 4),
                          nullptr};
        buffer = RasterBuffer{0xFFFFFFFFu, w, h, 1, &texture};
    }
    std::vector<std::uint32_t> pixels;
    Texture texture;
    RasterBuffer buffer;
};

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
        installStyleAccess();
        opaqueIndexer.clear();
    }
    void TearDown() override { itemStyleAccess = ItemStyleAccess(); }

    // Node rectangles of the whole tree, as the frame does before drawing.
    static void prepare(ItemBase &root) { root.prepareRenderNode(WholeLayer, Point(), 1.0, true); }
};

} // namespace RenderTest
