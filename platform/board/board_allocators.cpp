/*
 * Chooses a memory allocator by allocation type, each working on its own region from the memory
 * map, with the RTOS heap as the fallback.
 */
#include "platform/board/board_allocators.h"

#include "platform/board/memory_map.h"
#include "platform/board/preload_allocator.h"

namespace Oru::Platform {

using PlatformInterface::MemoryAllocator;

// Runs during static construction, so the region lookup must not depend on other static objects.
NonCacheableAllocator::NonCacheableAllocator()
    : FixedSizeBlockAllocator<16384>(MemoryMap::nonCacheableHeapRegion().begin, MemoryMap::nonCacheableHeapRegion().end)
{
}

// First of all statics: the combined constructor (board_statics.cpp) comes next.
__attribute__((init_priority(101))) NonCacheableAllocator nonCacheableAllocator;

MemoryAllocator *boardMemoryAllocator(MemoryAllocator::AllocationType type)
{
    // Takes the region's end first and its begin second, the reverse of the preprocess allocator
    // below.
    static ReversePreloadAllocator<4> preload(MemoryMap::preloadRegion().end, MemoryMap::preloadRegion().begin);
    if (type == MemoryAllocator::PreloadedImageData)
        return &preload;
    if (type == MemoryAllocator::GpuPreprocessCache) {
        static FixedSizeBlockAllocator<16384> preprocess(MemoryMap::preprocessCacheRegion().begin,
                                                         MemoryMap::preprocessCacheRegion().end);
        return &preprocess;
    }
    // Callers share these static objects and must not delete them.
    static MemoryAllocator rtosHeap;
    return &rtosHeap;
}

} // namespace Oru::Platform
