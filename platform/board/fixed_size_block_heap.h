// A heap of equal blocks over one memory range, with its block table in the
// first blocks of that range: one 32-bit word per block, 0 when free, else
// the byte size of the allocation that covers it. First fit.
#pragma once

#include <cstdint>

namespace Oru::Platform {

class FixedSizeBlockHeap
{
public:
    FixedSizeBlockHeap(void *begin, void *end, unsigned blockSize);

    // Null for 0 bytes and when no run of free blocks is long enough.
    void *allocate(unsigned size);
    // Null does nothing; anything this heap did not hand out is fatal.
    void free(void *block);
    // A failed allocation returns null and keeps the old block and its data.
    void *reallocate(void *block, unsigned size);

    unsigned blockSize() const { return m_blockSize; }
    unsigned blockCount() const { return m_blockCount; }
    unsigned tableBlockCount() const { return m_tableBlocks; }
    unsigned char *firstBlock() const { return m_firstBlock; }
    unsigned bytesInUse() const { return m_bytesInUse; }
    // The table entry of block `index`.
    std::uint32_t entry(unsigned index) const;

private:
    void setEntry(unsigned index, std::uint32_t value);
    unsigned blocksFor(std::uint32_t size) const;
    // The table index of a block handed out by allocate; fatal otherwise.
    unsigned indexOf(const void *block) const;

    unsigned m_blockSize;
    unsigned m_blockCount = 0;
    unsigned m_tableBlocks = 0;
    unsigned char *m_firstBlock = nullptr;
    unsigned char *m_table = nullptr;
    unsigned m_bytesInUse = 0;
};

} // namespace Oru::Platform
