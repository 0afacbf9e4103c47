/*
 * Exercises aligned allocation, the move of preloaded data into aligned memory and the container
 * allocator, each with its failure path. An aligned block carries the raw pointer in the word just
 * before it, so freeing needs only the aligned address and the allocator that supplied the block.
 * Counts of live blocks show that memory goes back to its source. The platform object is shared
 * between tests, so the tests that configure it start with a reset.
 */
#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/allocator.h"
#include "runtime/platforminterface/runtimeallocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/runtime/support/testallocator.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru::PlatformInterface;
using Oru::Testing::TestAllocator;
using Oru::Testing::TestPlatform;

class AlignedAllocTest : public ::testing::TestWithParam<unsigned>
{
protected:
    TestAllocator allocator;
};

TEST_P(AlignedAllocTest, AlignedBlockFitsInsideTheRawBlock)
{
    const unsigned alignment = GetParam();
    // A size of 0 is a valid request and must still give a block with a non-null address.
    for (unsigned size : {0u, 1u, 7u, 100u, 4096u}) {
        const AlignedBlock block = memutil_aligned_alloc(alignment, size, &allocator);
        ASSERT_NE(block.aligned, nullptr);
        const auto raw = reinterpret_cast<std::uintptr_t>(block.raw);
        const auto aligned = reinterpret_cast<std::uintptr_t>(block.aligned);
        EXPECT_EQ(aligned % alignment, 0u);
        // There must be room for one pointer below the aligned address, and the end of the usable
        // area must still lie within the raw block.
        EXPECT_GE(aligned, raw + sizeof(void *));
        EXPECT_LE(aligned + size, raw + oruAllocatedSize(block.raw));
        void *hidden;
        // Copied bytewise because with an alignment of 1 or 2 the hidden pointer may sit at an
        // address that is not aligned for a pointer.
        std::memcpy(&hidden, reinterpret_cast<void *>(aligned - sizeof(void *)), sizeof hidden);
        EXPECT_EQ(hidden, block.raw);
        // Filling the whole area must not touch the hidden pointer, which the free on the next
        // line depends on.
        std::memset(block.aligned, 0xA5, size);
        memutil_aligned_free(block.aligned, &allocator);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0);
}

// The values lie on both sides of the size of a pointer, so the hidden word is tested both where
// it exceeds the alignment and where it fits within it.
INSTANTIATE_TEST_SUITE_P(Alignments, AlignedAllocTest, ::testing::Values(1u, 2u, 4u, 8u, 16u, 64u, 256u));

TEST(AlignedAllocHeapTest, WithoutAllocatorUsesTheHeap)
{
    // The heap counter covers the whole process, so only the difference to this starting value
    // says anything.
    const long before = Oru::Testing::liveHeapBlocks();
    const AlignedBlock block = memutil_aligned_alloc(32, 10, nullptr);
    ASSERT_NE(block.aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.aligned) % 32, 0u);
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before + 1);
    memutil_aligned_free(block.aligned, nullptr);
    // Freeing null must do nothing, with the count below still balanced.
    memutil_aligned_free(nullptr, nullptr);
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
}

TEST(AlignedAllocHeapTest, FailuresAndOversizedRequestsGiveNull)
{
    TestAllocator allocator;
    // 0xFFFFFFF0 + 16 is 0 in 32 bits, so a wrapped sum would ask for a tiny block. The request
    // has to be refused before the allocator is called, which the count of 0 allocations shows.
    const AlignedBlock huge = memutil_aligned_alloc(16, 0xFFFFFFF0u, &allocator);
    EXPECT_EQ(huge.aligned, nullptr);
    EXPECT_EQ(huge.raw, nullptr);
    EXPECT_EQ(allocator.allocations(), 0);
    // This time the size is fine and the allocator itself fails. Both pointers must be null again.
    allocator.setFailing(true);
    const AlignedBlock none = memutil_aligned_alloc(8, 16, &allocator);
    EXPECT_EQ(none.aligned, nullptr);
    EXPECT_EQ(none.raw, nullptr);
}

class RuntimeAllocationTest : public ::testing::Test
{
protected:
    void SetUp() override { TestPlatform::instance().reset(); }
};

TEST_F(RuntimeAllocationTest, MovesDataIntoTypedAlignedMemory)
{
    static const char font[] = "alpha map";
    const void *data = font;
    TestPlatform::configuration().memoryAlignment = 32;
    // The address of the pointer is passed, and the call redirects the pointer to the copy. sizeof
    // font is 10, the 9 characters and the terminator, so the copy can be compared as a string.
    initializeRuntimeAllocation({const_cast<void **>(&data), sizeof font, MemoryAllocator::PreloadedImageData});
    EXPECT_NE(data, static_cast<const void *>(font));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 32, 0u);
    EXPECT_STREQ(static_cast<const char *>(data), "alpha map");
    EXPECT_EQ(TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData).liveBlocks(), 1);
    memutil_aligned_free(const_cast<void *>(data),
                         &TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData));
}

TEST_F(RuntimeAllocationTest, WithoutAllocatorTheDataStays)
{
    static const char font[] = "glyphs";
    const void *data = font;
    // Having no allocator is not an error: the pointer keeps its old target. An allocator that
    // fails is fatal instead, as the next test shows.
    TestPlatform::instance().setAllocatorAvailable(MemoryAllocator::PreloadedImageData, false);
    initializeRuntimeAllocation({const_cast<void **>(&data), sizeof font, MemoryAllocator::PreloadedImageData});
    EXPECT_EQ(data, static_cast<const void *>(font));
}

TEST_F(RuntimeAllocationTest, NoMemoryIsFatal)
{
    static const char font[] = "abcd";
    const void *data = font;
    // The first of the reported parameters is the requested size of 5 bytes. The failing allocator
    // is set up inside the statement, so the setting stays in the child process that dies.
    EXPECT_DEATH(
        {
            TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData).setFailing(true);
            initializeRuntimeAllocation({const_cast<void **>(&data), 5, MemoryAllocator::PreloadedImageData});
        },
        "Core::108, line: 92, params: 5, 8, 3\\.");
}

TEST(ContainerAllocatorTest, ContainersAllocateFromTheHeap)
{
    const long before = Oru::Testing::liveHeapBlocks();
    {
        // The inner block destroys the vector before the final count, so its last buffer has to be
        // back on the heap by then.
        std::vector<int, Allocator<int>> values;
        for (int i = 0; i < 100; ++i)
            values.push_back(i);
        EXPECT_EQ(values[99], 99);
        EXPECT_GT(Oru::Testing::liveHeapBlocks(), before);
    }
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
}

TEST(ContainerAllocatorDeathTest, NoMemoryIsFatal)
{
    // The reported 40 is the size in bytes: 10 elements of 4 bytes each.
    EXPECT_DEATH(
        {
            Oru::Testing::setHeapFailing(true);
            Allocator<std::uint32_t>().allocate(10);
        },
        "Core::1, line: 71, params: 40, 0, 0\\.");
}

} // namespace
