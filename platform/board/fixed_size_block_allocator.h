// A MemoryAllocator over a FixedSizeBlockHeap with blocks of B bytes.
#pragma once

#include "platform/board/fixed_size_block_heap.h"
#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::Platform {

// Adapts one block heap to the runtime's allocator interface; each call goes straight to the heap,
// and the usage pattern has no effect. The range from begin up to, but not including, end is only
// borrowed and must outlive the allocator.
template <unsigned B>
class FixedSizeBlockAllocator : public PlatformInterface::MemoryAllocator
{
public:
    FixedSizeBlockAllocator(void *begin, void *end) : m_heap(begin, end, B) {}

    void *allocate(unsigned size, UsagePattern) override { return m_heap.allocate(size); }
    void *reallocate(void *block, unsigned size) override { return m_heap.reallocate(block, size); }
    void free(void *block) override { m_heap.free(block); }

    const FixedSizeBlockHeap &heap() const { return m_heap; }

private:
    FixedSizeBlockHeap m_heap;
};

} // namespace Oru::Platform
