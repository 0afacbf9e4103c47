// One item layer per frame: collect its dirty area into the render context,
// then draw it through the platform's frame protocol.
#include "runtime/items/itemlayer.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/log.h"
#include "runtime/render/framepipeline.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/itembufferqueue.h"
#include "runtime/render/occlusion.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/render/renderer.h"

namespace Oru::Private::Frame {

using PlatformInterface::Point;
using PlatformInterface::Rect;

namespace {

constexpr float OcclusionThreshold16 = 0.96f;
constexpr float OcclusionThreshold32 = 0.996f;

// Corners are inclusive, hence the minus one: a 320 by 240 layer gives (0, 0) to (319, 239).
Rect layerRect(Items::ItemLayer *layer)
{
    return Rect(0, 0, static_cast<std::int16_t>(layer->width.value() - 1),
                static_cast<std::int16_t>(layer->height.value() - 1));
}

Point layerOffset(Items::ItemLayer *layer)
{
    Point offset = layer->position();
    Items::ItemBase *parent = layer->parentItem();
    // One level up is enough because forEachLayer goes no deeper. A layer at (10, 20) in a sprite
    // layer at (100, 50) gets the offset (110, 70).
    if (Items::LayerBase::as<Items::ItemBase>(parent, Items::LayerBase::SpriteLayerFlag)) {
        const Point p = parent->position();
        offset = Point(static_cast<std::int16_t>(offset.x + p.x), static_cast<std::int16_t>(offset.y + p.y));
    }
    return offset;
}

// The rectangles a frame draws: the region's, or the one bounding rectangle.
struct RectRange {
    const Rect *first;
    const Rect *end;
    int stride;

    // Steps by stride bytes, as the rectangles may be embedded in larger DirtyRegion entries. The
    // loop ends on equality, so end has to lie a whole number of strides after first.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const char *p = reinterpret_cast<const char *>(first); p != reinterpret_cast<const char *>(end);
             p += stride)
            visit(*reinterpret_cast<const Rect *>(p));
    }
};

// The result points into the context and holds only until the bounding rectangle or region is
// rebuilt. Entries are read as Rect from their first byte, so the rectangle has to stay first in
// DirtyRegion::Entry.
RectRange rectanglesToDraw(RenderContext &context)
{
    if (context.useBoundingRect) {
        const Rect *bounding = &context.strategy.boundingRect;
        return {bounding, bounding + 1, static_cast<int>(sizeof(Rect))};
    }
    const auto *first = reinterpret_cast<const char *>(context.region.begin());
    const int stride = static_cast<int>(sizeof(DirtyRegion::Entry));
    return {reinterpret_cast<const Rect *>(first),
            reinterpret_cast<const Rect *>(first + stride * context.region.count), stride};
}

// Source mode replaces the pixels; blending a fully transparent colour over them would leave the
// old ones visible.
void clearToTransparent(PlatformInterface::DrawingDevice *device, const Rect &rect)
{
    device->drawingEngine->blendRect(device, rect, PlatformInterface::Rgba32(0),
                                     PlatformInterface::DrawingEngine::BlendMode_Source);
}

void drawInStrips(Items::ItemLayer *layer, RenderTree::Node *root, Platform::PlatformContext::ItemLayer *handle,
                  int refresh, const RectRange &rects)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    const int capacity = platform->partialBufferPixelCount(handle);
    if (capacity == 0)
        PlatformInterface::error(936, 14);
    const bool clear = Items::LayerBase::hasAlpha(layer->colorDepth.value());
    // Every strip is a platform frame of its own, closed by endFrame even when beginFrame gave no
    // device. The device's origin is the strip's corner: strip (40, 60) to (99, 79) is drawn as
    // (0, 0) to (59, 19) with the tree shifted by (-40, -60).
    auto drawStrip = [&](const Rect &strip) {
        PlatformInterface::DrawingDevice *device = platform->beginFrame(handle, strip, refresh);
        const Rect atOrigin(0, 0, static_cast<std::int16_t>(strip.width() - 1),
                            static_cast<std::int16_t>(strip.height() - 1));
        if (device) {
            if (clear)
                clearToTransparent(device, atOrigin);
            GraphicsDevice graphics(device);
            graphics.clipRect = atOrigin;
            RenderTree::Renderer renderer(&graphics);
            opaqueIndexer.clear();
            renderer.render(Point(static_cast<std::int16_t>(-strip.x1), static_cast<std::int16_t>(-strip.y1)), Point(),
                            root, atOrigin);
        }
        platform->endFrame(handle);
    };
    // The platform adjusts the rectangle before it is cut, so the adjusted width is what has to
    // fit the buffer.
    rects.forEach(
        [&](const Rect &r) { forEachStrip(platform->adjustedPartialUpdateRect(handle, r), capacity, drawStrip); });
}

void drawWhole(Application &application, Items::ItemLayer *layer, RenderTree::Node *root,
               Platform::PlatformContext::ItemLayer *handle, int refresh, const RectRange &rects)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    PlatformInterface::DrawingDevice *device = platform->beginFrame(handle, layer->context().strategy.boundingRect,
                                                                    refresh);
    if (!device) {
        platform->endFrame(handle);
        return;
    }
    if (Items::LayerBase::hasAlpha(layer->colorDepth.value()))
        rects.forEach([&](const Rect &r) { clearToTransparent(device, r); });

    GraphicsDevice graphics(device);
    // Item buffers or another layer may have used the index before; it is emptied before the
    // opaque regions of this tree are computed.
    opaqueIndexer.clear();
    RenderTree::computeOpaqueRegions(root, graphics.clipRect,
                                     device->bitsPerPixel() <= 16 ? OcclusionThreshold16 : OcclusionThreshold32);
    RenderTree::Renderer renderer(&graphics);
    const int band = application.renderBandHeight;
    if (band <= 0) {
        renderer.render(Point(), root, rects.first, rects.end, rects.stride);
    } else {
        const Rect clip = graphics.clipRect;
        for (int y = clip.y1; y <= clip.y2; y += band) {
            const int bottom = y + band - 1 < clip.y2 ? y + band - 1 : clip.y2;
            graphics.clipRect = Rect(clip.x1, static_cast<std::int16_t>(y), clip.x2, static_cast<std::int16_t>(bottom));
            renderer.render(Point(), root, rects.first, rects.end, rects.stride);
        }
        graphics.clipRect = clip;
    }
    platform->endFrame(handle);
}

} // namespace

void forEachStrip(const Rect &a, int capacity, void (*strip)(void *, const Rect &), void *context)
{
    // Check before dividing by the width: an empty rectangle has none.
    if (a.isEmpty())
        return;
    if (a.width() > capacity)
        PlatformInterface::error(946, 15, a.width(), capacity);
    // At least 1 after the width check, or the loop would not advance. A capacity of 1000 pixels
    // and a width of 300 give 3 lines, so 8 lines are split into strips of 3, 3 and 2.
    const int lines = capacity / a.width();
    for (int y = a.y1; y <= a.y2; y += lines) {
        const int bottom = y + lines - 1 < a.y2 ? y + lines - 1 : a.y2;
        strip(context, Rect(a.x1, static_cast<std::int16_t>(y), a.x2, static_cast<std::int16_t>(bottom)));
    }
}

void prepareLayer(Application &application, Items::ItemBase *item, RepaintPolicy policy)
{
    auto *layer = Items::LayerBase::as<Items::ItemLayer>(item, Items::LayerBase::ItemLayerFlag);
    // The same test as in repaintEachLayer, on a counter that repaint moves only after drawing, so
    // both steps agree on which layers are due.
    if (!layer || !layer->enabled.value() || shouldSkipFrame(application, layer, application.skipFrameCounter))
        return;
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    RenderContext &context = layer->context();
    RegionRepaintStrategy &strategy = context.strategy;
    const int buffering = platform->frameBufferingType(layer->node().platformLayer);

    context.beginFrame(buffering == Platform::DoubleBuffering);
    bool full = policy == FullRepaint || context.fullRepaintRequested;
    if (!full && context.dirtyNodeCount() == 0 && context.removedArea.isNull())
        return;
    // Checked after the early return above, so a layer that needs full repaints is still left
    // alone while nothing has changed.
    if (buffering == Platform::FullRepaint) {
        full = true;
    } else if (!full && !context.removedArea.isNull()) {
        context.addDirtyArea(context.removedArea);
        context.removedArea = Rect();
    }
    // Where the dirty nodes were in the last drawn frame ...
    if (!full)
        context.addDirtyRects();
    const Rect whole = layerRect(layer);
    RenderTree::Node *root = layer->prepareRenderNode(whole, Point(), 1.0, false);
    // Without a root nothing is drawn; the dirty nodes stay listed so that
    // their old areas are redrawn in the next frame that has one.
    if (!root)
        return;
    // ... and where they are now.
    if (!full)
        context.addDirtyRects();
    context.clearDirtyNodes();
    // One rectangle over the whole layer replaces the collected ones and covers the removed area
    // too.
    if (full) {
        strategy.fullRepaint = 1;
        context.removedArea = Rect();
        strategy.boundingRect = whole;
        context.useBoundingRect = 1;
    }
    if (strategy.doubleBuffered) {
        // The other buffer still shows the frame before: draw its area too.
        const Rect own = strategy.boundingRect;
        // own was copied before this union so that areas do not pile up from frame to frame. If
        // the last frame drew (0, 0) to (9, 9) and this one (20, 0) to (29, 9), the bounds become
        // (0, 0) to (29, 9) and only the second is remembered.
        strategy.boundingRect |= strategy.previousFrameRect;
        strategy.previousFrameRect = own;
    }
    context.buildRegion();
    context.switchBank();
    if (!full && !strategy.boundingRect.intersects(whole))
        root = nullptr;
    // Hands the tree to repaintDirtyRegionsForItemLayer, which does nothing on null, the value set
    // above when the dirty area lies wholly outside the layer.
    strategy.rootNode = root;
}

void repaintDirtyRegionsForItemLayer(Application &application, Items::ItemLayer *layer, int refreshInterval,
                                     bool animating, Rect &dirty)
{
    RenderContext &context = layer->context();
    RenderTree::Node *root = context.strategy.rootNode;
    if (!root)
        return;
    Platform::PlatformContext::ItemLayer *handle = root == &layer->node() ? layer->node().platformLayer : nullptr;

    // Item buffers are brought up to date first, since drawing the layer's tree uses their images.
    ItemBufferQueue::renderBuffersOfLayer(&context);

    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    if (handle || !platform->layerEngine()) {
        int refresh = -1;
        // Without an animation the value stays -1; otherwise it is the same larger of two as in
        // shouldSkipFrame.
        if (animating)
            refresh = refreshInterval > application.frameIntervalMultiplier ? refreshInterval
                                                                            : application.frameIntervalMultiplier;
        const RectRange rects = rectanglesToDraw(context);
        if (platform->frameBufferingType(handle) == Platform::PartialBuffering)
            drawInStrips(layer, root, handle, refresh, rects);
        else
            drawWhole(application, layer, root, handle, refresh, rects);
    }
    // Cleared here and not in prepareLayer, so a request outlives frames in which the layer is
    // skipped.
    context.fullRepaintRequested = 0;
    const Point offset = layerOffset(layer);
    // dirty collects the areas of several layers, so each is moved from layer coordinates to the
    // screen's.
    dirty |= context.strategy.boundingRect.translated(offset);
}

} // namespace Oru::Private::Frame
