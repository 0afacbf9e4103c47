// oru_malloc on the RTOS heap: the size word, alignment, and sizes that
// would wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/board/board_allocators.h"
#include "platform/board/freertos_heap.h"
#include "runtime/platforminterface/orumalloc.h"
#include "standins/rtos/sim.h"

namespace {

using namespace Oru::Platform;

// Budget and planned failures are simulator state shared by the whole process, so it is reset
// before and after each test; a refusal arranged in one test must not reach the next. Leak checks
// compare heapInUse() with an earlier reading, not with zero.
class RtosHeap : public ::testing::Test
{
protected:
    void SetUp() override { RtosSim::reset(); }
    void TearDown() override { RtosSim::reset(); }
};

TEST_F(RtosHeap, BlocksCarryTheirSizeAndKeepTheHeapAlignment)
{
    const std::size_t before = RtosSim::heapInUse();
    void *block = oru_malloc(37);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Oru::PlatformInterface::oruAllocatedSize(block), 37u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    EXPECT_GT(RtosSim::heapInUse(), before);
    std::memset(block, 1, 37);
    oru_free(block);
    oru_free(nullptr);
    EXPECT_EQ(RtosSim::heapInUse(), before);
}

TEST_F(RtosHeap, SizesThatWouldWrapWithTheHeaderFail)
{
    RtosSim::setHeapBudget(SIZE_MAX);
    const std::size_t before = RtosSim::heapInUse();
    // The middle size is the smallest that wraps: adding kHeaderSize gives exactly 2^32, which is
    // 0 in 32 bits, so an unchecked sum would yield a block far too short.
    for (unsigned size : {0xFFFFFFFFu, 0xFFFFFFFFu - FreeRtos::kHeaderSize + 1, 0xFFFFFFFCu})
        EXPECT_EQ(FreeRtos::allocate(size), nullptr) << size;
    // 2^32 becomes 0 when narrowed to 32 bits, so it has to be refused before any such conversion.
    EXPECT_EQ(oru_malloc(std::size_t(0x100000000ull)), nullptr);
    EXPECT_EQ(RtosSim::heapInUse(), before);
}

TEST_F(RtosHeap, AnExhaustedHeapGivesNull)
{
    RtosSim::setHeapBudget(RtosSim::heapInUse() + 64);
    EXPECT_EQ(oru_malloc(100), nullptr);
    // The argument counts the allocations let through first, so 0 fails the very next one even
    // with the budget restored; the one after it succeeds again.
    RtosSim::failHeapAllocation(0);
    RtosSim::setHeapBudget(configTOTAL_HEAP_SIZE);
    EXPECT_EQ(oru_malloc(4), nullptr);
    void *block = oru_malloc(4);
    EXPECT_NE(block, nullptr);
    oru_free(block);
}

TEST_F(RtosHeap, TheDefaultAllocatorReallocatesThroughTheSizeWord)
{
    Oru::PlatformInterface::MemoryAllocator *heap = boardMemoryAllocator(
        Oru::PlatformInterface::MemoryAllocator::DefaultHeap);
    auto *block = static_cast<unsigned char *>(
        heap->allocate(8, Oru::PlatformInterface::MemoryAllocator::DefaultUsage));
    std::memcpy(block, "12345678", 8);
    // No old size is passed in; the 8 has to come from the size word. From here on grown is the
    // pointer to free, not block.
    auto *grown = static_cast<unsigned char *>(heap->reallocate(block, 100));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "12345678", 8), 0);
    EXPECT_EQ(Oru::PlatformInterface::oruAllocatedSize(grown), 100u);
    heap->free(grown);
}

} // namespace
