/*
 * Gives the text cache its allocator through a record of plain functions that build, destroy and
 * measure it in memory the caller provides.
 */
#include "platform/board/text_cache_pool.h"

#include <new>

#include "platform/board/fixed_size_block_allocator.h"

namespace Oru::Platform {

namespace {

using TextCacheBlocks = FixedSizeBlockAllocator<1024>;

PlatformInterface::MemoryAllocator *construct(void *place, void *begin, void *end)
{
    return new (place) TextCacheBlocks(begin, end);
}

void destruct(PlatformInterface::MemoryAllocator *allocator)
{
    // Only the destructor runs; the storage stays with the caller. The unchecked cast needs an
    // allocator made by construct.
    static_cast<TextCacheBlocks *>(allocator)->~TextCacheBlocks();
}

unsigned usedBytes(const PlatformInterface::MemoryAllocator *allocator)
{
    return static_cast<const TextCacheBlocks *>(allocator)->heap().bytesInUse();
}

} // namespace

const Private::TextCachePoolType boardTextCachePool{sizeof(TextCacheBlocks), &construct, &destruct, &usedBytes};

} // namespace Oru::Platform
