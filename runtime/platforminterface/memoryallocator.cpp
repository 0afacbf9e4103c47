/*
 * Provides the default allocator on top of oru_malloc and oru_free. Resizing a block to a
 * different nonzero size copies it into a new one, so pointers into the old block become invalid.
 */
#include "runtime/platforminterface/memoryallocator.h"

#include <cstring>

#include "runtime/platforminterface/orumalloc.h"

namespace Oru::PlatformInterface {

void *MemoryAllocator::allocate(unsigned size, UsagePattern)
{
    return oru_malloc(size);
}

void *MemoryAllocator::reallocate(void *block, unsigned size)
{
    if (!block)
        return allocate(size, DefaultUsage);
    const unsigned oldSize = oruAllocatedSize(block);
    if (size == oldSize)
        return block;
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // Old and new block exist together until the copy is done, so memory must hold both.
    void *grown = allocate(size, DefaultUsage);
    if (!grown)
        return nullptr; // the caller still owns the old block and its data
    std::memcpy(grown, block, size < oldSize ? size : oldSize);
    free(block);
    return grown;
}

void MemoryAllocator::free(void *block)
{
    oru_free(block);
}

void MemoryAllocator::acquire(void *, unsigned, unsigned) {}

void MemoryAllocator::release(void *, unsigned, unsigned) {}

} // namespace Oru::PlatformInterface
