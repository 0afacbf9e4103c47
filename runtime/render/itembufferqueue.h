// Item-buffer items whose buffer must be redrawn before their layer is
// drawn. An item buffer renders its subtree into an image of its own; the
// item-buffer class supplies that image through imageOf.
#pragma once

#include "runtime/images/sharedimage.h"

namespace Oru::Private {

namespace Items {
class ItemBase;
} // namespace Items

class RenderContext;

class ItemBufferQueue
{
public:
    static constexpr int Capacity = 32;
    // Rendering that keeps re-dirtying buffers stops being a frame.
    static constexpr int MaxPasses = 1000;

    // The image an item buffer draws into; installed by the item-buffer
    // class. Without it queued buffers are dropped unrendered.
    static SharedImage (*imageOf)(Items::ItemBase *item);

    // Queues the item once; installed as the render context's hook. A full
    // queue leaves the item out (logged).
    static void queue(Items::ItemBase *item);
    // Redraws the dirty buffers that belong to the layer with this render
    // context. Entries of other layers stay queued for their own layer.
    static void renderBuffersOfLayer(const RenderContext *context);

    static int count() { return s_count; }
    static Items::ItemBase *at(int index) { return s_items[index]; }
    static void clear() { s_count = 0; }

private:
    static void renderBuffer(Items::ItemBase *item);

    static int s_count;
    static Items::ItemBase *s_items[Capacity];
};

} // namespace Oru::Private
