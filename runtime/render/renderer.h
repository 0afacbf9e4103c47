// Draws the render tree of an item layer back to front into the rectangles
// that need repainting: each node meets only the dirty rectangles near it,
// only the occlusion cells no opaque node in front of it covers, and is
// drawn by its kind through the frame's graphics device.
#pragma once

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::RenderTree {

// A range of dirty rectangles: stride is the distance in bytes from one to
// the next (one Rect for a plain list, one entry for a region).
struct DirtyRange {
    const PlatformInterface::Rect *first;
    const PlatformInterface::Rect *end;
    int stride;

    const PlatformInterface::Rect *next(const PlatformInterface::Rect *r) const
    {
        return reinterpret_cast<const PlatformInterface::Rect *>(reinterpret_cast<const char *>(r) + stride);
    }
    const PlatformInterface::Rect *previous(const PlatformInterface::Rect *r) const
    {
        return reinterpret_cast<const PlatformInterface::Rect *>(reinterpret_cast<const char *>(r) - stride);
    }
};

class Renderer
{
public:
    explicit Renderer(GraphicsDevice *graphicsDevice) : device(graphicsDevice) {}

    // Whole frames and item buffers: the subtree of node into the dirty
    // rectangles [first, end).
    void render(PlatformInterface::Point offset, Node *node, const PlatformInterface::Rect *first,
                const PlatformInterface::Rect *end, int stride);
    // Partial-buffer strips: one rectangle; node rectangles are moved by
    // offset into the strip's device coordinates.
    void render(PlatformInterface::Point offset, PlatformInterface::Point childOffset, Node *node,
                const PlatformInterface::Rect &clip);

    void blendImage(PlatformInterface::Point pos, const RasterBuffer &rb, ImageNode *node,
                    const PlatformInterface::Rect &source, const PlatformInterface::Rect &destination);

    // Draws a node at pos by its kind, inside the device clip.
    void renderNode(Node *node, PlatformInterface::Point pos);
    void renderRectangleNode(Node *node, PlatformInterface::Point pos);
    void renderImageNode(Node *node, PlatformInterface::Point pos);
    void renderAnimatedSpriteNode(Node *node, PlatformInterface::Point pos);
    void renderTextNode(Node *node, PlatformInterface::Point pos);
    void renderStaticTextNode(Node *node, PlatformInterface::Point pos);
    void renderCustomNode(Node *node, PlatformInterface::Point pos);
    void renderPaintedItemNode(Node *node, PlatformInterface::Point pos);

    GraphicsDevice *device;

private:
    void renderTree(PlatformInterface::Point offset, PlatformInterface::Point childOffset, Node *node, DirtyRange range,
                    bool moveNodeRect);
};

// Draws the visitor's node into one cell of the occlusion index.
struct RenderVisitor {
    Renderer *renderer;
    PlatformInterface::Point offset;
    PlatformInterface::Point childOffset;
    Node *node;
    DirtyRange range;

    void operator()(Node *&occluder, const PlatformInterface::Rect &cell);
};

} // namespace Oru::Private::RenderTree
