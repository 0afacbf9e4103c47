// Per item layer: the render nodes dirtied since the last frame, the area of
// nodes removed meanwhile, and the dirty-rectangle banks and region that
// turn them into the rectangles a frame redraws. All storage is fixed; every
// overflow degrades to drawing a larger area.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"
#include "runtime/items/regionrepaintstrategy.h"
#include "runtime/items/regionsweep.h"

namespace Oru::Private::Items {
class ItemBase;
} // namespace Oru::Private::Items

namespace Oru::Private {

namespace RenderTree {
class Node;
} // namespace RenderTree

class RenderContext
{
public:
    static constexpr int MaxDirtyNodes = 45;

    // Starts awaiting a full repaint: the first drawing covers the layer.
    explicit RenderContext(Items::ItemBase *layer);
    RenderContext(const RenderContext &) = delete;
    RenderContext &operator=(const RenderContext &) = delete;

    // The context of the nearest item layer at or above item; null when the
    // item is in no layer.
    static RenderContext *contextForItem(const Items::ItemBase *item);

    // Queues an item-buffer item whose buffer must be redrawn this frame;
    // set by installRuntime (runtimewiring.h).
    static void (*queueDirtyItemBuffer)(Items::ItemBase *item);

    // Queues a node (it may appear more than once). The 46th node empties the
    // list and asks for a full repaint instead. Nothing while one is pending.
    void queueNode(RenderTree::Node *node);
    // Forgets every occurrence of the node; its area still gets repainted.
    void removeNode(RenderTree::Node *node);
    // removeNode for the item's node, then for its subtree while nodes remain
    // queued.
    void itemAboutToBeUnparented(Items::ItemBase *item);

    int dirtyNodeCount() const { return m_dirtyCount; }
    RenderTree::Node *dirtyNode(int index) const { return m_dirtyNodes[index]; }
    // After the layer was drawn.
    void clearDirtyNodes() { m_dirtyCount = 0; }

    // Frame preparation, in this order: beginFrame, addDirtyArea and
    // addDirtyRects as the frame needs, buildRegion, switchBank.
    // Resets the frame state and empties the current bank.
    void beginFrame(bool doubleBuffered);
    // Grows the bounding rectangle by rect and, unless the bounding rectangle
    // is used anyway, adds rect to the current bank.
    void addDirtyArea(const PlatformInterface::Rect &rect);
    // addDirtyArea for the current rectangle of every queued node; a plain
    // item's rectangle may be split into its children's.
    void addDirtyRects();
    // Sweeps the banks into the region unless the bounding rectangle is used;
    // falls back to the bounding rectangle when there is no rectangle or the
    // region runs full. Double buffered, a frame drawn by its bounding
    // rectangle leaves just that rectangle in its bank for the next frame.
    void buildRegion();
    void switchBank() { strategy.currentBank ^= 1; }
    int currentBank() const { return strategy.currentBank; }

    Items::ItemBase *layer;
    std::uint8_t fullRepaintRequested = 1;

private:
    int m_dirtyCount = 0;
    RenderTree::Node *m_dirtyNodes[MaxDirtyNodes] = {};

public:
    RegionRepaintStrategy strategy;
    DirtyRegion region;
    // Draw the single bounding rectangle instead of the region.
    std::uint8_t useBoundingRect = 0;
    // Union of the rectangles of nodes removed since the last frame.
    PlatformInterface::Rect removedArea;
};

} // namespace Oru::Private
