// A memory allocator over the test heap that counts its blocks and can be
// told to fail.
#pragma once

#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::Testing {

class TestAllocator : public PlatformInterface::MemoryAllocator
{
public:
    void *allocate(unsigned size, UsagePattern pattern) override;
    void free(void *block) override;
    void acquire(void *block, unsigned offset, unsigned size) override;
    void release(void *block, unsigned offset, unsigned size) override;

    // Every later allocate returns null while set.
    void setFailing(bool failing) { m_failing = failing; }
    long liveBlocks() const { return m_allocations - m_frees; }
    long allocations() const { return m_allocations; }
    void reset();

private:
    bool m_failing = false;
    long m_allocations = 0;
    long m_frees = 0;
};

} // namespace Oru::Testing
