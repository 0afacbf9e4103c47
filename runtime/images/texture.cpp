/*
 * Finds the pixels of a texture record and describes them to the drawing engines.
 * platformTexture() fetches its data pointer through bits(), which prefers a copy already in a
 * resource cache, then data that may be drawn in place, and otherwise asks the cache to load it.
 * So building the view can itself trigger a cache load. copyTextureToRAM() redirects the record's
 * own data pointer instead.
 */
#include "runtime/images/texture.h"

#include <cstring>

#include "runtime/images/resourcecache.h"
#include "runtime/images/texturelayout.h"
#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/platformtexture.h"

namespace Oru::Private {

int imageRequiredAlignment = 8;

const std::uint8_t *Texture::bits() const
{
    if (cacheNode) {
        cacheNode->lastUse = ResourceCache::frameCounter;
        return cacheNode->data;
    }
    if (!(flags & LoadThroughCache) && extraData == 0)
        return data;
    // A texture without a usable cache (none configured for its allocation
    // type, or a damaged index) is drawn from where its data lies.
    if (cacheIndex == NoCache || cacheIndex >= oruResourceCaches.count || !oruResourceCaches.caches ||
        !oruResourceCaches.caches[cacheIndex])
        return data;
    return oruResourceCaches.caches[cacheIndex]->load(*this);
}

PlatformInterface::Rect Texture::actualRect() const
{
    // The right and bottom edges are inclusive, hence the - 1. With x 10, width 20, a left margin
    // of 2 and a right margin of 3, the rectangle runs from 12 to 26, which is 15 pixels.
    return PlatformInterface::Rect(static_cast<std::int16_t>(x + leftMargin()),
                                   static_cast<std::int16_t>(y + topMargin()),
                                   static_cast<std::int16_t>(x + width - 1 - rightMargin()),
                                   static_cast<std::int16_t>(y + height - 1 - bottomMargin()));
}

int Texture::bitsPerPixel() const
{
    return getTextureLayout(static_cast<PixelFormat>(format)).bitsPerPixel;
}

void copyTextureToRAM(Texture *texture, unsigned char alignment, unsigned long size,
                      PlatformInterface::MemoryAllocator::AllocationType type)
{
    PlatformInterface::MemoryAllocator *allocator = Platform::getPlatformInstance()->memoryAllocator(type);
    if (!allocator)
        return;
    const unsigned align = alignment > 4 ? alignment : 4u;
    // The allocator takes a 32-bit size, so a larger request counts as a failed allocation instead
    // of being cut short.
    void *copy = size > 0xFFFFFFFFul
                     ? nullptr
                     : PlatformInterface::memutil_aligned_alloc(align, unsigned(size), allocator).aligned;
    if (!copy)
        PlatformInterface::error(49, 87, static_cast<std::int32_t>(size / 1024), type, 0);
    std::memcpy(copy, texture->data, size);
    texture->data = static_cast<const std::uint8_t *>(copy);
}

// The texture view the drawing engines read.
PlatformInterface::Texture Texture::platformTexture() const
{
    PlatformInterface::Texture t;
    t.data = bits();
    t.format = static_cast<PixelFormat>(format);
    // HasMargins is derived here from the margins word; the record's own flags stay unchanged.
    t.flags = margins ? static_cast<std::uint8_t>(flags | HasMargins) : flags;
    t.width = width;
    t.height = height;
    t.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel());
    t.bytesPerLine = bytesPerLine;
    return t;
}

} // namespace Oru::Private
