/*
 * Keeps copies of texture data within a byte budget. load returns an existing copy or makes one,
 * evicting the least recently used entries through removeOldest when the budget is exceeded or an
 * allocation fails. Nodes form a doubly linked list in load order, and a texture's cacheNode
 * points back at its node until remove clears it.
 */
#include "runtime/images/resourcecache.h"

#include <cstring>

#include "runtime/images/texture.h"
#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private {

std::uint32_t ResourceCache::frameCounter = 0;
ResourceCacheTable oruResourceCaches = {nullptr, 0};

std::uint8_t resourceCacheIndexFor(int allocationType)
{
    // The bound on i keeps a real index from colliding with NoCache; the first matching cache
    // wins.
    for (unsigned i = 0; i < oruResourceCaches.count && i < Texture::NoCache; ++i) {
        const ResourceCache *cache = oruResourceCaches.caches[i];
        if (cache && cache->allocationType() == allocationType)
            return static_cast<std::uint8_t>(i);
    }
    return Texture::NoCache;
}

ResourceCache::~ResourceCache()
{
    while (m_first)
        remove(m_first);
}

const std::uint8_t *ResourceCache::load(const Texture &texture)
{
    for (Node *node = m_first; node; node = node->next) {
        if (node->texture == &texture) {
            // A hit refreshes the frame stamp, which protects the entry from eviction while
            // entries with older stamps remain.
            node->lastUse = frameCounter;
            texture.cacheNode = node;
            return node->data;
        }
    }

    const std::uint32_t size = texture.dataSize;
    // Past this check the size fits an empty cache, so evicting entries can bring it within the
    // budget.
    if (size > m_capacity)
        PlatformInterface::error(217, 90, static_cast<std::int32_t>(size / 1024),
                                 static_cast<std::int32_t>(m_capacity / 1024), 0);

    // The node stays out of the list until its data exists, so evictions made by allocateData
    // cannot pick it.
    Node *node = allocateNode(texture);
    if (!node)
        return nullptr;
    std::uint8_t *data = allocateData(size);
    if (!data) {
        oru_free(node);
        return nullptr;
    }
    m_allocator->acquire(data, 0, size);
    std::memcpy(data, texture.data, size);
    m_allocator->release(data, 0, size);
    node->data = data;

    node->previous = m_last;
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    m_bytesInUse += size;
    Platform::getPlatformInstance()->flushCachesForAsyncRead(data, size);
    texture.cacheNode = node;
    return data;
}

// Each allocation evicts until it succeeds or nothing is left to evict: an
// empty cache that still cannot allocate fails the load instead of spinning.
ResourceCache::Node *ResourceCache::allocateNode(const Texture &texture)
{
    void *block;
    while (!(block = oru_malloc(sizeof(Node)))) {
        if (!removeOldest())
            return nullptr;
    }
    Node *node = static_cast<Node *>(block);
    *node = Node{frameCounter, &texture, nullptr, nullptr, nullptr};
    return node;
}

std::uint8_t *ResourceCache::allocateData(std::uint32_t size)
{
    // The configured capacity is a budget even over an allocator with more room.
    while (std::uint64_t(m_bytesInUse) + size > m_capacity) {
        if (!removeOldest())
            return nullptr;
    }
    // Texture data must never be handed out unaligned to the GPU.
    const unsigned alignment = imageRequiredAlignment > 0 ? unsigned(imageRequiredAlignment) : 4u;
    for (;;) {
        void *data = PlatformInterface::memutil_aligned_alloc(alignment, size, m_allocator).aligned;
        if (data)
            return static_cast<std::uint8_t *>(data);
        if (!removeOldest())
            return nullptr;
    }
}

bool ResourceCache::removeOldest()
{
    if (!m_first)
        return false;
    Node *oldest = m_first;
    // The strict comparison lets the earlier loaded entry go first on a tie: stamps 7, 5, 5 evict
    // the second.
    for (Node *node = m_first->next; node; node = node->next) {
        if (node->lastUse < oldest->lastUse)
            oldest = node;
    }
    remove(oldest);
    return true;
}

void ResourceCache::remove(Node *node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        m_first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        m_last = node->previous;

    // The size comes from the texture, so the texture must outlive its node and keep dataSize
    // unchanged, or m_bytesInUse would drift.
    const std::uint32_t size = node->texture->dataSize;
    // The data may still be read asynchronously, so it is freed after this wait and not before.
    Platform::getPlatformInstance()->waitUntilAsyncReadFinished(node->data, node->data + size);
    PlatformInterface::memutil_aligned_free(node->data, m_allocator);
    node->texture->cacheNode = nullptr;
    oru_free(node);
    m_bytesInUse -= size;
    --m_count;
}

} // namespace Oru::Private
