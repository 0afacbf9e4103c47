#include "tests/runtime/support/testallocator.h"

namespace Oru::Testing {

void *TestAllocator::allocate(unsigned size, UsagePattern pattern)
{
    if (m_failing)
        return nullptr;
    void *block = MemoryAllocator::allocate(size, pattern);
    if (block)
        ++m_allocations;
    return block;
}

void TestAllocator::free(void *block)
{
    if (block)
        ++m_frees;
    MemoryAllocator::free(block);
}

void TestAllocator::reset()
{
    m_failing = false;
    m_allocations = 0;
    m_frees = 0;
}

} // namespace Oru::Testing
