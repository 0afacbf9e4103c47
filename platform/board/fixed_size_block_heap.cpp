/*
 * Serves allocations as runs of neighbouring blocks and records them in a word table at the start
 * of the same memory. Allocation scans the table for the first run that is long enough and writes
 * the byte size into each of its entries; free and reallocate turn the pointer back into a table
 * index, check the run and read the size from there. No lock is taken here, so callers in several
 * tasks must serialize their calls.
 */
#include "platform/board/fixed_size_block_heap.h"

#include <cstring>

#include "platform/board/board_errors.h"

namespace Oru::Platform {

FixedSizeBlockHeap::FixedSizeBlockHeap(void *begin, void *end, unsigned blockSize) : m_blockSize(blockSize)
{
    auto *first = static_cast<unsigned char *>(begin);
    auto *last = static_cast<unsigned char *>(end);
    const std::uintptr_t bytes = last > first ? std::uintptr_t(last - first) : 0;
    const std::uintptr_t count = blockSize ? bytes / blockSize : 0;
    // The table is sized for every block of the range, its own included, so it may be slightly
    // larger than needed. A 65536-byte range with 1024-byte blocks gives count 64, a 256-byte
    // table in 1 block and 63 usable blocks.
    const std::uintptr_t tableBlocks = blockSize ? (count * 4 + blockSize - 1) / blockSize : 0;
    m_table = first;
    if (count <= tableBlocks)
        return; // no room for a block beside its table
    m_tableBlocks = unsigned(tableBlocks);
    m_blockCount = unsigned(count - tableBlocks);
    m_firstBlock = first + tableBlocks * blockSize;
    std::memset(m_table, 0, std::size_t(tableBlocks) * blockSize);
}

std::uint32_t FixedSizeBlockHeap::entry(unsigned index) const
{
    std::uint32_t value;
    std::memcpy(&value, m_table + std::size_t(index) * 4, sizeof value);
    return value;
}

void FixedSizeBlockHeap::setEntry(unsigned index, std::uint32_t value)
{
    std::memcpy(m_table + std::size_t(index) * 4, &value, sizeof value);
}

unsigned FixedSizeBlockHeap::blocksFor(std::uint32_t size) const
{
    // Without the usual (size + B - 1) / B, which wraps near 2^32.
    return size / m_blockSize + (size % m_blockSize != 0);
}

void *FixedSizeBlockHeap::allocate(unsigned size)
{
    if (size == 0)
        return nullptr;
    const unsigned needed = blocksFor(size);
    unsigned run = 0;
    for (unsigned i = 0; i < m_blockCount; ++i) {
        run = entry(i) == 0 ? run + 1 : 0;
        if (run == needed) {
            // For 2500 bytes in 1024-byte blocks, needed is 3; a run completed at i = 6 starts at
            // block 4, and entries 4 to 6 all get 2500.
            const unsigned start = i + 1 - needed;
            for (unsigned j = start; j <= i; ++j)
                setEntry(j, size);
            // Counts the bytes asked for, not whole blocks; free subtracts the same recorded size.
            m_bytesInUse += size;
            return m_firstBlock + std::size_t(start) * m_blockSize;
        }
    }
    return nullptr;
}

unsigned FixedSizeBlockHeap::indexOf(const void *block) const
{
    const auto *p = static_cast<const unsigned char *>(block);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m_firstBlock);
    if (m_blockCount == 0 || address < first || address - first >= std::uintptr_t(m_blockCount) * m_blockSize)
        PlatformInterface::error(__LINE__, BoardError::kBlockOutsideHeap, std::int32_t(address), std::int32_t(first),
                                 std::int32_t(m_blockCount));
    const std::uintptr_t offset = address - first;
    if (offset % m_blockSize != 0)
        PlatformInterface::error(__LINE__, BoardError::kBlockMisaligned, std::int32_t(address),
                                 std::int32_t(offset % m_blockSize), std::int32_t(m_blockSize));
    const unsigned index = unsigned(offset / m_blockSize);
    const std::uint32_t size = entry(index);
    if (size == 0)
        PlatformInterface::error(__LINE__, BoardError::kBlockNotAllocated, std::int32_t(address), std::int32_t(index),
                                 0);
    // Every entry of the run holds the allocation's size; a pointer into the
    // middle of a run would clear entries of the next allocation.
    const unsigned blocks = blocksFor(size);
    // The index is below the block count here, so the subtraction cannot wrap, and the bound is
    // tested before the loop could read past the last entry.
    bool whole = blocks <= m_blockCount - index;
    for (unsigned j = index; whole && j < index + blocks; ++j)
        whole = entry(j) == size;
    if (!whole)
        PlatformInterface::error(__LINE__, BoardError::kBlockNotAllocationStart, std::int32_t(address),
                                 std::int32_t(index), std::int32_t(size));
    return index;
}

void FixedSizeBlockHeap::free(void *block)
{
    if (!block)
        return;
    const unsigned index = indexOf(block);
    const std::uint32_t size = entry(index);
    m_bytesInUse -= size;
    const unsigned blocks = blocksFor(size);
    for (unsigned j = index; j < index + blocks; ++j)
        setEntry(j, 0);
}

void *FixedSizeBlockHeap::reallocate(void *block, unsigned size)
{
    const std::uint32_t oldSize = block ? entry(indexOf(block)) : 0;
    // The new run is taken while the old one is still held, so even shrinking needs free room for
    // the new size beside the old block.
    void *grown = allocate(size);
    if (!block)
        return grown;
    if (size == 0) {
        free(block); // reallocating to nothing releases the block
        return nullptr;
    }
    if (!grown)
        return nullptr; // the caller keeps the old block and its data
    std::memcpy(grown, block, oldSize < size ? oldSize : size);
    free(block);
    return grown;
}

} // namespace Oru::Platform
