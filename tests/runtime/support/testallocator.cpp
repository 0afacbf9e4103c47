/*
 * Counts successful allocations and non-null frees around the base allocator, and passes acquire
 * and release to the TestPlatform log when range recording is on.
 */
#include "tests/runtime/support/testallocator.h"

#include <cstdint>
#include <string>

#include "tests/runtime/support/testplatform.h"

namespace Oru::Testing {

void *TestAllocator::allocate(unsigned size, UsagePattern pattern)
{
    // Checked before the base call, so a refused request reaches no heap and leaves the counts
    // alone.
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

namespace {

void recordHook(const char *name, void *block, unsigned offset, unsigned size)
{
    TestPlatform &platform = TestPlatform::instance();
    if (platform.recordsMemoryRanges())
        platform.recordCall(std::string(name) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(block)) + " " +
                            std::to_string(offset) + " " + std::to_string(size));
}

} // namespace

void TestAllocator::acquire(void *block, unsigned offset, unsigned size)
{
    recordHook("acquire", block, offset, size);
}

void TestAllocator::release(void *block, unsigned offset, unsigned size)
{
    recordHook("release", block, offset, size);
}

// Clears counts without freeing blocks; freeing an older block afterwards would take liveBlocks to
// -1.
void TestAllocator::reset()
{
    m_failing = false;
    m_allocations = 0;
    m_frees = 0;
}

} // namespace Oru::Testing
