// Item-buffer items whose buffer must be redrawn before their layer is
// drawn. An item buffer renders its subtree into an image of its own; the
// item-buffer class supplies that image (ItemBase::itemBufferImage).
#pragma once

#include <vector>

#include "runtime/images/sharedimage.h"
#include "runtime/platforminterface/allocator.h"

namespace Oru::Private {

namespace Items {
class ItemBase;
} // namespace Items

class RenderContext;

class ItemBufferQueue
{
public:
    // Rendering that keeps re-dirtying buffers stops being a frame.
    static constexpr int MaxPasses = 1000;

    // Queues the item once; the render context's hook (runtimewiring.h). The
    // list grows through the runtime allocator (running out is fatal), so no
    // dirty buffer is ever left out of a frame.
    static void queue(Items::ItemBase *item);
    // Redraws the dirty buffers that belong to the layer with this render
    // context. Entries of other layers stay queued for their own layer.
    static void renderBuffersOfLayer(const RenderContext *context);

    static int count() { return static_cast<int>(s_items.size()); }
    static Items::ItemBase *at(int index) { return s_items[static_cast<std::size_t>(index)]; }
    static void clear() { s_items.clear(); }

private:
    using ItemList = std::vector<Items::ItemBase *, PlatformInterface::Allocator<Items::ItemBase *>>;

    static void renderBuffer(Items::ItemBase *item);
    static void renderContents(Items::ItemBase *item);

    static ItemList s_items;
};

} // namespace Oru::Private
