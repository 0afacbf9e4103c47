/*
 * Gathers dirty nodes between frames and turns their rectangles into either a region or one
 * bounding rectangle. The queue holds bare pointers whose rectangles are read at frame time, so a
 * node has to be removed before it dies. The bounding rectangle grows even while the banks are
 * bypassed, which lets buildRegion fall back to it at any point.
 */
#include "runtime/items/rendercontext.h"

#include "runtime/items/itembase.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private {

void (*RenderContext::queueDirtyItemBuffer)(Items::ItemBase *item) = nullptr;

RenderContext::RenderContext(Items::ItemBase *owner) : layer(owner) {}

RenderContext *RenderContext::contextForItem(const Items::ItemBase *item)
{
    for (; item; item = item->parentItem()) {
        if (item->isItemLayer())
            return item->layerContext();
    }
    return nullptr;
}

void RenderContext::queueNode(RenderTree::Node *node)
{
    if (fullRepaintRequested)
        return;
    if (m_dirtyCount == MaxDirtyNodes) {
        m_dirtyCount = 0;
        fullRepaintRequested = 1;
        return;
    }
    m_dirtyNodes[m_dirtyCount++] = node;
}

void RenderContext::removeNode(RenderTree::Node *node)
{
    // Added whether or not the node was queued, since what it drew earlier has to be painted over.
    removedArea |= node->rect;
    int kept = 0;
    for (int i = 0; i < m_dirtyCount; ++i) {
        // Compacts in place and keeps the order: removing a from a, b, a, c leaves b, c and a
        // count of 2.
        if (m_dirtyNodes[i] != node)
            m_dirtyNodes[kept++] = m_dirtyNodes[i];
    }
    m_dirtyCount = kept;
}

void RenderContext::itemAboutToBeUnparented(Items::ItemBase *item)
{
    removeNode(item->getRenderNode(Items::ItemBase::NodeAsItIs));
    for (Items::ItemBase *child : item->children()) {
        if (m_dirtyCount == 0)
            return;
        itemAboutToBeUnparented(child);
    }
}

void RenderContext::beginFrame(bool doubleBuffered)
{
    strategy.fullRepaint = 0;
    strategy.boundingRect = PlatformInterface::Rect();
    strategy.rootNode = nullptr;
    strategy.doubleBuffered = doubleBuffered ? 1 : 0;
    useBoundingRect = 0;
    // The other bank is left alone: double buffered, it holds the previous frame's rectangles,
    // which the sweep reads too.
    strategy.clearBank(strategy.currentBank);
}

void RenderContext::addDirtyArea(const PlatformInterface::Rect &rect)
{
    strategy.boundingRect |= rect;
    if (!useBoundingRect)
        strategy.addDirtyRect(rect);
}

void RenderContext::addDirtyRects()
{
    for (int i = 0; i < m_dirtyCount; ++i) {
        RenderTree::Node *node = m_dirtyNodes[i];
        if (node->rect.isNull())
            continue;
        strategy.boundingRect |= node->rect;
        if (!useBoundingRect)
            strategy.addDirtyRectsForNode(node, node->rect);
    }
}

void RenderContext::buildRegion()
{
    if (!useBoundingRect) {
        int count = 0;
        RegionRepaintStrategy::Slot *slots = strategy.sweepInput(&count);
        if (count == 0 || !sweepIntoRegion(slots, count, region))
            useBoundingRect = 1;
    }
    // The bank may be missing rectangles that were added while the bounding rectangle was in use,
    // so it is replaced by the one area this frame really draws.
    if (useBoundingRect && strategy.doubleBuffered) {
        strategy.clearBank(strategy.currentBank);
        strategy.addDirtyRect(strategy.boundingRect);
    }
}

} // namespace Oru::Private
