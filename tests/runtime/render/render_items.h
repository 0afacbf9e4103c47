// Items with drawing nodes for the render-tree tests and the style
// accessors that expose them to the renderer. Nothing here needs a platform
// of its own, so tests on the GPU engine's platform use them too.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/images/texture.h"
#include "runtime/items/item.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/itemstyle.h"
#include "runtime/items/rendercontext.h"
#include "runtime/items/rendernodes.h"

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

// Spans the whole range of 16-bit coordinates, so limiting to it cuts nothing off.
inline const Rect WholeLayer(-32768, -32768, 32767, 32767);

// The root of a test tree. It brings its own RenderContext and hands it out through
// layerContext(), so each test works on a context of its own.
class TestLayer : public Item
{
public:
    TestLayer()
    {
        // Set in the constructor, so the item already counts as a layer when the first child is
        // appended.
        setFlag(IsLayer | LayerChanged);
        extraFlags = ItemLayerExtraFlag;
    }
    // This body runs before the context member and the Item base are destroyed, so the context
    // gives up its dirty nodes while the layer still exists.
    ~TestLayer() override { context.clearDirtyNodes(); }
    Point childrenOffset() const override { return {}; }
    // The accessor is const but callers need a context they can change. The cast is valid as long
    // as the layer was not itself defined const.
    RenderContext *layerContext() const override { return &const_cast<TestLayer *>(this)->context; }
    RenderContext context{this};
};

// In the item's own coordinates, without its position. Edges are inclusive, so a 10 x 10 item
// gives (0, 0, 9, 9).
inline Rect ownRect(const ItemBase *item)
{
    return Rect(Point(), item->size());
}

// The renderer reaches the item's look in two steps: renderNode() gives it the node, and
// rectangleStyle() gives the colour and radius as they are at that moment.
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
    // The caller may pass null when it does not want the rectangle. The node is a member, so the
    // returned pointer lasts as long as the item.
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = ownRect(this);
        return &node;
    }
    bool rectangleStyle(RectangleStyle *style) const override
    {
        style->color = color;
        style->radius = radius;
        return true;
    }
    // Public and read on every rectangleStyle() call, so a test can change it between two
    // drawings.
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
        // A default Rect is null and stands for the item's own area. A test sets nodeRect when the
        // picture reaches beyond the item, as with a scaling transform.
        if (boundingRect)
            *boundingRect = nodeRect.isNull() ? ownRect(this) : nodeRect;
        return &node;
    }
    bool imageStyle(ImageStyle *answer) const override
    {
        *answer = style;
        return true;
    }
    const RasterBuffer *nodeImage() const override { return source; }
    const Transform *nodeTransform() const override { return transform; }
    // Not owned: the picture has to outlive the item. Null is allowed and means no image.
    const RasterBuffer *source;
    ImageStyle style;
    // Not owned either, and null when the picture is drawn untransformed.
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
    // There is no style accessor here; tests set the sheet, the frame size and the current frame
    // directly on this node.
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
    // Holds the extra properties inside the item; tests switch clipping on through extras()->clip.
    ExtraStorage_itemExtraProperties<WithClip> storage{this};
};

// A solid texture of one format.
struct TestPicture {
    // Every pixel takes a 32-bit word whatever the format says, and bytesPerLine follows from
    // that. A test that asks for a narrower format has to correct bytesPerLine itself.
    TestPicture(int w, int h, std::uint32_t argb, std::uint8_t format = PixelFormat_RGB32)
        : pixels(std::size_t(w) * h, argb)
    {
        // The texture points into pixels, and buffer points to the texture. A copied picture would
        // still refer to the original, so pass it by reference and keep it alive while items use
        // it.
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
    // May be changed in place, since the texture reads the same memory; resizing it could move the
    // storage and leave the texture's pointer dangling.
    std::vector<std::uint32_t> pixels;
    Texture texture;
    RasterBuffer buffer;
};

} // namespace RenderTest
