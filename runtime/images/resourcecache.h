// Texture data loaded on first use into memory of one allocation type,
// evicting the texture drawn longest ago when the memory runs out.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/runtimeallocation.h"

namespace Oru::Private {

struct Texture;

struct ResourceCacheNode {
    // Frame counter value of the last draw.
    std::uint32_t lastUse;
    const Texture *texture;
    std::uint8_t *data;
    ResourceCacheNode *previous;
    ResourceCacheNode *next;
};

class ResourceCache
{
public:
    using Node = ResourceCacheNode;

    // info is the image's oruRuntimeAllocationTypeInfo entry at typeInfoIndex:
    // the allocation type the cache serves and its capacity in bytes.
    ResourceCache(PlatformInterface::MemoryAllocator *allocator, int typeInfoIndex,
                  const PlatformInterface::RuntimeAllocationTypeInfo &info)
        : m_allocator(allocator), m_typeInfoIndex(typeInfoIndex), m_type(info.type), m_capacity(info.capacity)
    {
    }
    ~ResourceCache();
    ResourceCache(const ResourceCache &) = delete;
    ResourceCache &operator=(const ResourceCache &) = delete;

    // The frame number stamped on every cached texture that is drawn; the
    // application advances it once per repaint.
    static std::uint32_t frameCounter;

    // The cache's copy of the texture's data, loaded now if need be. Null when
    // it cannot be had even with every other entry evicted.
    const std::uint8_t *load(const Texture &texture);

    void remove(Node *node);
    // Evicts the entry drawn longest ago; false when the cache was empty.
    bool removeOldest();

    PlatformInterface::MemoryAllocator *allocator() const { return m_allocator; }
    int typeInfoIndex() const { return m_typeInfoIndex; }
    int allocationType() const { return m_type; }
    std::uint32_t capacity() const { return m_capacity; }
    int count() const { return m_count; }
    std::uint32_t bytesInUse() const { return m_bytesInUse; }
    Node *first() const { return m_first; }

private:
    Node *allocateNode(const Texture &texture);
    std::uint8_t *allocateData(std::uint32_t size);

    PlatformInterface::MemoryAllocator *m_allocator;
    int m_typeInfoIndex;
    int m_type;
    std::uint32_t m_capacity;
    int m_count = 0;
    std::uint32_t m_bytesInUse = 0;
    Node *m_first = nullptr;
    Node *m_last = nullptr;
};

// The image's resource caches, indexed by a texture's cache index. Set up by
// the image's start-up code; none by default.
struct ResourceCacheTable {
    ResourceCache *const *caches;
    unsigned count;
};
extern ResourceCacheTable oruResourceCaches;

// Index in oruResourceCaches of the cache serving an allocation type, or
// Texture::NoCache (255).
std::uint8_t resourceCacheIndexFor(int allocationType);

} // namespace Oru::Private
