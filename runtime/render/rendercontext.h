// Per item layer: the render nodes dirtied since the last frame and the
// area of nodes removed meanwhile. The dirty-rectangle banks and the region
// built from them at frame time extend this record.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"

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

    // How an item layer hands out its context; installed by the layer item
    // code, so the item tree needs no knowledge of the layer classes.
    static RenderContext *(*contextOfLayer)(const Items::ItemBase *layer);
    // Queues an item-buffer item whose buffer must be redrawn this frame;
    // installed by the item-buffer code.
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

    Items::ItemBase *layer;
    std::uint8_t fullRepaintRequested = 1;
    // Union of the rectangles of nodes removed since the last frame.
    PlatformInterface::Rect removedArea;

private:
    int m_dirtyCount = 0;
    RenderTree::Node *m_dirtyNodes[MaxDirtyNodes] = {};
};

} // namespace Oru::Private
