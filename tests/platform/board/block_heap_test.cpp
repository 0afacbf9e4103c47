// The block heaps: table size, first fit, multi-block runs, reallocation, and
// the pointers free refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/board/board_allocators.h"
#include "platform/board/fixed_size_block_heap.h"
#include "platform/board/memory_map.h"

namespace {

using Oru::Platform::FixedSizeBlockAllocator;
using Oru::Platform::FixedSizeBlockHeap;
using Oru::PlatformInterface::MemoryAllocator;

// A heap laid over memory it does not own: the constructor hands it the begin and end of a byte
// buffer, and the heap keeps both its table and its blocks inside that range.
struct HeapOver {
    explicit HeapOver(std::size_t bytes, unsigned blockSize)
        : memory(bytes), heap(memory.data(), memory.data() + memory.size(), blockSize)
    {
    }
    // Must stay declared before heap. Members are built in declaration order and destroyed in
    // reverse, so the buffer exists when the heap takes its address and outlives it.
    std::vector<unsigned char> memory;
    FixedSizeBlockHeap heap;
};

TEST(BlockHeap, TheTableTakesTheFirstBlocks)
{
    struct Case {
        const char *what;
        std::size_t bytes;
        unsigned blockSize;
        unsigned tableBlocks;
        unsigned blocks;
    };
    // The table is paid for out of the same bytes. 512 KB is 32 blocks of 16384, less 1 for the
    // table gives 31. The text cache row is 262144 + 2046 = 264190 bytes, which is 257 whole
    // blocks of 1024, and the table needs 2 of them. The last row has a single block, so nothing
    // remains to hand out.
    const Case cases[] = {
        {"preprocess cache, 512 KB", 512 * 1024, 16384, 1, 31},
        {"non-cacheable heap, 14 MB", 14 * 1024 * 1024, 16384, 1, 895},
        {"text cache pool of 0x40000", 0x40000 + 1023 + 1024 - 1, 1024, 2, 255},
        {"too small for a block beside its table", 16384, 16384, 0, 0},
    };
    for (const Case &c : cases) {
        HeapOver over(c.bytes, c.blockSize);
        EXPECT_EQ(over.heap.tableBlockCount(), c.tableBlocks) << c.what;
        EXPECT_EQ(over.heap.blockCount(), c.blocks) << c.what;
        // A heap without usable blocks has no first block worth comparing, so only its two counts
        // are checked.
        if (c.blocks) {
            EXPECT_EQ(over.heap.firstBlock(), over.memory.data() + std::size_t(c.tableBlocks) * c.blockSize) << c.what;
        }
    }
}

TEST(BlockHeap, TheBoardHeapsHaveTheirBlockCounts)
{
    // 14 MB divided by 16384 is 896, table block included.
    const auto &nonCacheable = Oru::Platform::nonCacheableAllocator.heap();
    EXPECT_EQ(nonCacheable.tableBlockCount() + nonCacheable.blockCount(), 896u);
    EXPECT_EQ(nonCacheable.tableBlockCount(), 1u);
    EXPECT_EQ(nonCacheable.firstBlock(), Oru::Platform::MemoryMap::nonCacheableHeapRegion().begin + 16384);
    // The factory returns the plain interface, so this downcast holds only while the preprocess
    // cache is a FixedSizeBlockAllocator with 16384-byte blocks.
    auto *preprocess = static_cast<FixedSizeBlockAllocator<16384> *>(
        Oru::Platform::boardMemoryAllocator(MemoryAllocator::GpuPreprocessCache));
    EXPECT_EQ(preprocess->heap().tableBlockCount() + preprocess->heap().blockCount(), 32u);
    EXPECT_EQ(preprocess->heap().tableBlockCount(), 1u);
}

TEST(BlockHeap, ARequestOneByteOverABlockTakesTwoAndFreeingReleasesBoth)
{
    HeapOver over(8 * 16384, 16384);
    FixedSizeBlockHeap &heap = over.heap;
    void *block = heap.allocate(16385);
    ASSERT_EQ(block, heap.firstBlock());
    // Every block of a run records the byte count requested for the whole run, and 0 marks a free
    // block. From 16385 the length of the run follows: one full block plus one byte, so two
    // blocks.
    EXPECT_EQ(heap.entry(0), 16385u);
    EXPECT_EQ(heap.entry(1), 16385u);
    EXPECT_EQ(heap.entry(2), 0u);
    // Use is counted in requested bytes, once per run, not in whole blocks.
    EXPECT_EQ(heap.bytesInUse(), 16385u);
    heap.free(block);
    EXPECT_EQ(heap.entry(0), 0u);
    EXPECT_EQ(heap.entry(1), 0u);
    EXPECT_EQ(heap.bytesInUse(), 0u);
    EXPECT_EQ(heap.allocate(2 * 16384), heap.firstBlock());
}

TEST(BlockHeap, FirstFitReusesAHoleAndZeroOrTooMuchGivesNull)
{
    HeapOver over(9 * 1024, 1024); // 1 table block, 8 blocks
    FixedSizeBlockHeap &heap = over.heap;
    unsigned char *first = heap.firstBlock();
    EXPECT_EQ(heap.allocate(0), nullptr);
    void *a = heap.allocate(100);
    void *b = heap.allocate(2048);
    void *c = heap.allocate(1);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first + 1024);
    EXPECT_EQ(c, first + 3 * 1024);
    heap.free(b);
    // Freeing b opened blocks 1 and 2. The search starts from the bottom, so this request lands in
    // block 1 and the next in block 2, not behind c.
    EXPECT_EQ(heap.allocate(1024), first + 1024);
    EXPECT_EQ(heap.allocate(1024), first + 2 * 1024);
    // Blocks 4 to 7, a run that ends exactly at the end of the heap.
    EXPECT_EQ(heap.allocate(4 * 1024), first + 4 * 1024);
    EXPECT_EQ(heap.allocate(1), nullptr);
    // Adding 1023 to round this size up would wrap in 32 bits to 1022, which is zero blocks. The
    // request has to fail instead of passing as an empty one.
    EXPECT_EQ(heap.allocate(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(heap.bytesInUse(), 100u + 1 + 1024 + 1024 + 4 * 1024);
    heap.free(nullptr);
    EXPECT_EQ(heap.bytesInUse(), 100u + 1 + 1024 + 1024 + 4 * 1024);
}

TEST(BlockHeap, ReallocateCopiesAndAFailureKeepsTheOldBlock)
{
    HeapOver over(5 * 1024, 1024); // 4 blocks
    FixedSizeBlockHeap &heap = over.heap;
    auto *block = static_cast<unsigned char *>(heap.reallocate(nullptr, 1000));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 1000);
    // The new run is taken while the old block is still held, so both must fit at once: the data
    // moves from block 0 to blocks 1 and 2.
    auto *grown = static_cast<unsigned char *>(heap.reallocate(block, 2000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 0x5A);
    EXPECT_EQ(grown[999], 0x5A);
    EXPECT_EQ(heap.entry(0), 0u) << "the old block is free";
    EXPECT_EQ(heap.bytesInUse(), 2000u);

    // Three blocks needed, only two free: the old block and its data stay.
    EXPECT_EQ(heap.reallocate(grown, 3000), nullptr);
    // With blocks 1 and 2 held, only 0 and 3 are free, and they are not even neighbours.
    EXPECT_EQ(grown[999], 0x5A);
    EXPECT_EQ(heap.bytesInUse(), 2000u);
    heap.free(grown);

    void *small = heap.allocate(10);
    // Size zero frees the block, so here null does not mean that the old block was kept.
    EXPECT_EQ(heap.reallocate(small, 0), nullptr);
    EXPECT_EQ(heap.bytesInUse(), 0u);
}

TEST(BlockHeapDeathTest, FreeRefusesPointersItNeverHandedOut)
{
    HeapOver over(5 * 1024, 1024);
    FixedSizeBlockHeap &heap = over.heap;
    unsigned char *first = heap.firstBlock();
    void *twoBlocks = heap.allocate(1500);
    ASSERT_EQ(twoBlocks, first);
    unsigned char outside[16];
    // Each death statement runs in a child process, so the heap of the test itself stays as it was
    // set up. The codes tell the cases apart: 100072 is outside the blocks, 100073 off a block
    // boundary, 100074 a free block, 100075 inside a run.
    EXPECT_DEATH(heap.free(outside), "Orvia error: Platform::100072, line: [0-9]+");
    EXPECT_DEATH(heap.free(over.memory.data()), "Platform::100072") << "the table is not a block";
    EXPECT_DEATH(heap.free(first + 4 * 1024), "Platform::100072") << "one past the last block";
    EXPECT_DEATH(heap.free(first + 8), "Orvia error: Platform::100073, line: [0-9]+");
    // The 1500-byte run covers blocks 0 and 1, so block 3 is a proper block address that is not in
    // use.
    EXPECT_DEATH(heap.free(first + 3 * 1024), "Orvia error: Platform::100074, line: [0-9]+");
    EXPECT_DEATH(heap.free(first + 1024), "Orvia error: Platform::100075, line: [0-9]+")
        << "the second block of a two-block run";
    // The first free clears the entries of the run, so the second one finds a free block.
    EXPECT_DEATH(
        {
            heap.free(twoBlocks);
            heap.free(twoBlocks);
        },
        "Platform::100074");
    EXPECT_DEATH(heap.reallocate(first + 8, 10), "Platform::100073");
}

TEST(BoardAllocators, EachTypeGoesToItsAllocator)
{
    using Oru::Platform::boardMemoryAllocator;
    MemoryAllocator *preload = boardMemoryAllocator(MemoryAllocator::PreloadedImageData);
    MemoryAllocator *preprocess = boardMemoryAllocator(MemoryAllocator::GpuPreprocessCache);
    MemoryAllocator *rtosHeap = boardMemoryAllocator(MemoryAllocator::DefaultHeap);
    // Repeated requests must give the same object, since memory has to go back to the allocator it
    // came from.
    EXPECT_EQ(boardMemoryAllocator(MemoryAllocator::PreloadedImageData), preload);
    EXPECT_EQ(boardMemoryAllocator(MemoryAllocator::GpuPreprocessCache), preprocess);
    EXPECT_NE(preload, preprocess);
    EXPECT_NE(preload, rtosHeap);
    EXPECT_NE(preprocess, rtosHeap);
    // Values without an allocator of their own fall back to the default heap.
    for (int type : {1, 2, 4, 5, 6, 127, 129, 255})
        EXPECT_EQ(boardMemoryAllocator(MemoryAllocator::AllocationType(type)), rtosHeap) << type;
}

} // namespace
