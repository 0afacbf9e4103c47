// Aligned blocks from a memory allocator (or the heap): the raw block's
// address is kept in the pointer-sized word just before the aligned pointer.
#pragma once

#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::PlatformInterface {

struct AlignedBlock {
    void *aligned;
    void *raw;
};

// alignment is a power of two. Both pointers are null when no memory could be
// had or the request does not fit in an unsigned size. A null allocator uses oru_malloc.
AlignedBlock memutil_aligned_alloc(unsigned alignment, unsigned size, MemoryAllocator *allocator);
// Frees a block from memutil_aligned_alloc through the same allocator; null does nothing.
void memutil_aligned_free(void *aligned, MemoryAllocator *allocator);

} // namespace Oru::PlatformInterface
