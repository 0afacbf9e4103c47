// The photos' resource cache: 0x21C000 bytes of allocation type 1, room for
// one 540 x 540 photo at four bytes a pixel but not for two, so that showing
// another photo evicts the one drawn longest ago.
#pragma once

#include "runtime/images/resourcecache.h"
#include "runtime/platforminterface/memoryallocator.h"

namespace ImageCacheDemo {

inline constexpr unsigned PhotoCacheBytes = 0x21C000u;

// Makes the cache over the allocator the first (and only) resource cache of
// the image; the photos' textures name cache 0.
Oru::Private::ResourceCache &installPhotoCache(Oru::PlatformInterface::MemoryAllocator *allocator);

} // namespace ImageCacheDemo
