/*
 * Checks the ownership rules of the allocator interface: who holds a block after it is resized,
 * after a resize fails and after it is freed. TestAllocator counts its live blocks and can be told
 * to fail, while the plain MemoryAllocator is watched through the counters of the test heap.
 */
#include "runtime/platforminterface/memoryallocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/platforminterface/orumalloc.h"
#include "tests/runtime/support/testallocator.h"
#include "tests/runtime/support/testheap.h"

namespace {

using namespace Oru::PlatformInterface;
using Oru::Testing::TestAllocator;

// The heap failure switch is global and one test leaves it on, so TearDown must turn it off or
// later allocations would fail.
class MemoryAllocatorTest : public ::testing::Test
{
protected:
    void TearDown() override { Oru::Testing::setHeapFailing(false); }
    TestAllocator allocator;
};

TEST_F(MemoryAllocatorTest, ReallocateCases)
{
    // Null allocates.
    auto *block = static_cast<char *>(allocator.reallocate(nullptr, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(oruAllocatedSize(block), 16u);
    std::memcpy(block, "0123456789abcdef", 16);
    // Same size returns the block itself.
    EXPECT_EQ(allocator.reallocate(block, 16), block);
    // Growing copies the old contents.
    auto *grown = static_cast<char *>(allocator.reallocate(block, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    // Shrinking copies what fits.
    auto *shrunk = static_cast<char *>(allocator.reallocate(grown, 4));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "0123", 4), 0);
    // Still one block after growing and shrinking, so each move freed the block it copied from.
    EXPECT_EQ(allocator.liveBlocks(), 1);
    // Zero frees.
    EXPECT_EQ(allocator.reallocate(shrunk, 0), nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 0);
}

TEST_F(MemoryAllocatorTest, FailedReallocateKeepsTheOldBlock)
{
    auto *block = static_cast<char *>(allocator.allocate(8, MemoryAllocator::DefaultUsage));
    ASSERT_NE(block, nullptr);
    // Seven letters and the terminator fill the 8 bytes exactly.
    std::memcpy(block, "keepme!", 8);
    allocator.setFailing(true);
    EXPECT_EQ(allocator.reallocate(block, 4096), nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 1);
    // A null result leaves the old block with the caller, who still has to free it.
    EXPECT_STREQ(block, "keepme!");
    allocator.free(block);
}

TEST_F(MemoryAllocatorTest, DefaultAllocatorUsesTheHeap)
{
    MemoryAllocator plain;
    // Other code may hold heap blocks, so the counts are compared with this starting value.
    const long before = Oru::Testing::liveHeapBlocks();
    void *block = plain.allocate(10, MemoryAllocator::DefaultUsage);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before + 1);
    plain.acquire(block, 0, 10);
    plain.release(block, 0, 10);
    plain.free(block);
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
    Oru::Testing::setHeapFailing(true);
    EXPECT_EQ(plain.allocate(10, MemoryAllocator::DefaultUsage), nullptr);
}

} // namespace
