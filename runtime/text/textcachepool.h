// The kind of block allocator the text cache's pool is managed by. The
// allocator's class belongs to the port (a block heap of 1024-byte blocks on
// the board); the cache also reads its used-bytes counter, which the
// MemoryAllocator interface lacks, so the port hands both in through this.
#pragma once

#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::Private {

struct TextCachePoolType {
    // Bytes of the allocator object (taken from oru_malloc).
    unsigned objectSize;
    // Builds the allocator in place over [begin, end).
    PlatformInterface::MemoryAllocator *(*construct)(void *place, void *begin, void *end);
    void (*destruct)(PlatformInterface::MemoryAllocator *allocator);
    unsigned (*usedBytes)(const PlatformInterface::MemoryAllocator *allocator);
};

// The port's, set by installRuntime (runtimewiring.h) before the application
// is constructed; without it the cache stays off.
extern const TextCachePoolType *textCachePoolType;

} // namespace Oru::Private
