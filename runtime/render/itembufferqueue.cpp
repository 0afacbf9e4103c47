/*
 * Redraws the images of item buffers ahead of the layer that shows them. Items wait in one static
 * list shared by the layers; a layer's repaint passes its render context, and the entries
 * belonging to it are taken out and drawn, pass after pass, until none of them is left. Each image
 * is zeroed and then drawn from the item's children by a renderer that writes straight into the
 * image's pixel memory. Where the image has image data, the drawing is framed by acquiring and
 * releasing its memory, waiting for asynchronous reads and flushing caches.
 */
#include "runtime/render/itembufferqueue.h"

#include <cstring>

#include "runtime/items/itembase.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/items/rendercontext.h"
#include "runtime/render/renderer.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private {

ItemBufferQueue::ItemList ItemBufferQueue::s_items;

namespace {

// Every operation of the base engine runs on the device's CPU fallback.
class PlainDrawingEngine : public PlatformInterface::DrawingEngine
{
};

bool isDirty(const Items::ItemBase *item)
{
    return (item->extraFlags & Items::ItemBase::BufferContentsDirty) != 0;
}

} // namespace

void ItemBufferQueue::queue(Items::ItemBase *item)
{
    for (Items::ItemBase *queued : s_items) {
        if (queued == item)
            return;
    }
    s_items.push_back(item);
}

void ItemBufferQueue::renderBuffersOfLayer(const RenderContext *context)
{
    for (int pass = 1; !s_items.empty(); ++pass) {
        if (pass > MaxPasses)
            PlatformInterface::error(136, 26);
        // Take this layer's entries; the others wait for their own layer.
        // Rendering may queue further buffers for the next pass.
        ItemList mine;
        mine.swap(s_items);
        std::size_t taken = 0;
        for (Items::ItemBase *item : mine) {
            // Compacts mine in place, as taken cannot pass the read position. For a list A1, B1,
            // A2 and context A, mine ends as A1, A2 and B1 is back in s_items.
            if (RenderContext::contextForItem(item) == context)
                mine[taken++] = item;
            else
                s_items.push_back(item);
        }
        // Only other layers' entries are left; going on would spin until the pass limit.
        if (taken == 0)
            return;
        mine.resize(taken);
        for (Items::ItemBase *item : mine) {
            if (isDirty(item))
                renderBuffer(item);
        }
    }
}

void ItemBufferQueue::renderBuffer(Items::ItemBase *item)
{
    renderContents(item);
    // Cleared after rendering: a buffer that its own rendering marked dirty
    // again is drawn now and leaves the list instead of coming back forever.
    item->extraFlags = static_cast<std::uint16_t>(item->extraFlags & ~Items::ItemBase::BufferContentsDirty);
}

void ItemBufferQueue::renderContents(Items::ItemBase *item)
{
    SharedImage image = item->itemBufferImage();
    const RasterBuffer *raster = image.rasterBuffer();
    if (!raster || raster->textureCount < 1)
        return;
    const Texture &texture = raster->textures[0];
    auto *pixels = const_cast<std::uint8_t *>(texture.data);
    const unsigned byteCount = static_cast<unsigned>(texture.bytesPerLine) * static_cast<unsigned>(texture.height);
    Platform::PlatformContext *platform = Platform::getPlatformInstance();

    ImageData *data = image.imageData();
    PlatformInterface::MemoryAllocator *allocator = nullptr;
    unsigned offset = 0;
    if (data) {
        if (data->rawMemory) {
            allocator = platform->memoryAllocator(PlatformInterface::MemoryAllocator::ImageResourceCache);
            offset = static_cast<unsigned>(pixels - static_cast<std::uint8_t *>(data->rawMemory));
            if (allocator)
                allocator->acquire(data->rawMemory, offset, byteCount);
        }
        // Reads of the old pixels must finish before the memset below overwrites them, and
        // PixelsComplete stays off until the new contents are drawn.
        platform->waitUntilAsyncReadFinished(pixels, pixels + byteCount);
        data->propertySet &= ~ImageData::PixelsComplete;
    }

    std::memset(pixels, 0, byteCount);
    PlainDrawingEngine plainEngine;
    PlatformInterface::DrawingDevice device(static_cast<PixelFormat>(texture.format),
                                            PlatformInterface::Size(texture.width, texture.height), pixels,
                                            texture.bytesPerLine, &plainEngine);
    GraphicsDevice graphics(&device);
    RenderTree::Renderer renderer(&graphics);
    PlatformInterface::Rect whole(0, 0, static_cast<std::int16_t>(texture.width - 1),
                                  static_cast<std::int16_t>(texture.height - 1));
    for (Items::ItemBase *child : item->children()) {
        if (child->testFlag(Items::ItemBase::Culled))
            continue;
        // Each child is rendered as a root of its own, so nothing indexed for the previous one may
        // carry over.
        opaqueIndexer.clear();
        renderer.render(PlatformInterface::Point(), child->getRenderNode(Items::ItemBase::NodeAsItIs), &whole,
                        &whole + 1, sizeof(PlatformInterface::Rect));
    }

    // The release names the same offset and size as the acquire, and the cache flush follows the
    // last pixel write. The image's properties are told to mark their dependents dirty last, when
    // the pixels are final.
    if (data) {
        data->propertySet |= ImageData::PixelsComplete;
        if (allocator)
            allocator->release(data->rawMemory, offset, byteCount);
        platform->flushCachesForAsyncRead(pixels, byteCount);
        for (unsigned i = 0; i < data->propertyCount(); ++i)
            data->propertyAt(i)->markDependencyDirty(false);
    }
}

} // namespace Oru::Private
