/*
 * Constructs the photo cache in static storage and publishes it as entry 0 of a one-entry table.
 */
#include "demos/demo_image_cache/photo_cache.h"

#include <new>

extern const Oru::PlatformInterface::RuntimeAllocationTypeInfo oruRuntimeAllocationTypeInfo[] = {
    {Oru::PlatformInterface::MemoryAllocator::ImageResourceCache, ImageCacheDemo::PhotoCacheBytes},
};

namespace ImageCacheDemo {

namespace {

// Raw bytes, since the cache can only be constructed once installPhotoCache is given the
// allocator.
alignas(Oru::Private::ResourceCache) unsigned char cacheStorage[sizeof(Oru::Private::ResourceCache)];
Oru::Private::ResourceCache *cache = nullptr;
Oru::Private::ResourceCache *cacheTable[1];

} // namespace

Oru::Private::ResourceCache &installPhotoCache(Oru::PlatformInterface::MemoryAllocator *allocator)
{
    // A second install (the tests build the tree more than once) starts empty.
    if (cache)
        cache->~ResourceCache();
    cache = new (cacheStorage) Oru::Private::ResourceCache(allocator, 0, oruRuntimeAllocationTypeInfo[0]);
    cacheTable[0] = cache;
    // The table is static because it is still read through oruResourceCaches after this function
    // returns.
    Oru::Private::oruResourceCaches = {cacheTable, 1};
    return *cache;
}

} // namespace ImageCacheDemo
