// Which allocator serves each allocation type on the board, and the
// non-cacheable heap the display layers take their frame buffers from.
#pragma once

#include "platform/board/fixed_size_block_allocator.h"
#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::Platform {

// 896 blocks of 16 KB over the non-cacheable heap, one of them its table.
class NonCacheableAllocator : public FixedSizeBlockAllocator<16384>
{
public:
    NonCacheableAllocator();
};

// Built by the static constructor, before main.
extern NonCacheableAllocator nonCacheableAllocator;

// The platform context's memoryAllocator: type 3 the preload allocator
// (set up on the first call), 128 the preprocess cache (built on first
// use), every other type the RTOS heap through oru_malloc.
PlatformInterface::MemoryAllocator *boardMemoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type);

} // namespace Oru::Platform
