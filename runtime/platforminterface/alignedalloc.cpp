/*
 * Over-allocates so that an aligned address and a pointer-sized word before it fit in the raw
 * block. The free function reads that word to recover the raw address, so it must get the exact
 * aligned pointer.
 */
#include "runtime/platforminterface/alignedalloc.h"

#include <cstdint>
#include <cstring>

#include "runtime/platforminterface/orumalloc.h"

namespace Oru::PlatformInterface {

namespace {

constexpr unsigned kHiddenWord = sizeof(void *);

} // namespace

AlignedBlock memutil_aligned_alloc(unsigned alignment, unsigned size, MemoryAllocator *allocator)
{
    if (alignment == 0)
        alignment = 1;
    const unsigned overhead = alignment - 1 + kHiddenWord;
    // Rejects sizes whose total would wrap: with a 32-bit unsigned and an overhead of 23,
    // 0xFFFFFFF0 would become a 7 byte request.
    if (size > static_cast<unsigned>(-1) - overhead)
        return {nullptr, nullptr};
    const unsigned total = size + overhead;
    void *raw = allocator ? allocator->allocate(total, MemoryAllocator::DefaultUsage) : oru_malloc(total);
    if (!raw)
        return {nullptr, nullptr};

    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    // With 8-byte pointers and alignment 16, a raw block at 0x1004 gives 0x101B, rounded down to
    // 0x1010; the hidden word sits at 0x1008.
    std::uintptr_t aligned = (start + kHiddenWord + alignment - 1) & ~std::uintptr_t(alignment - 1);
    if (aligned + size > start + total)
        aligned = start + kHiddenWord;
    // Copied bytewise because small alignments do not guarantee a slot aligned for a pointer.
    std::memcpy(reinterpret_cast<void *>(aligned - kHiddenWord), &raw, kHiddenWord);
    return {reinterpret_cast<void *>(aligned), raw};
}

void memutil_aligned_free(void *aligned, MemoryAllocator *allocator)
{
    if (!aligned)
        return;
    void *raw;
    std::memcpy(&raw, static_cast<unsigned char *>(aligned) - kHiddenWord, kHiddenWord);
    if (allocator)
        allocator->free(raw);
    else
        oru_free(raw);
}

} // namespace Oru::PlatformInterface
