// The test build's heap: malloc with a header that keeps the blocks aligned
// for any type and puts the requested size in the word before each block.
#include "runtime/platforminterface/orumalloc.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "tests/runtime/support/testheap.h"

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t) > 8 ? alignof(std::max_align_t) : 8;

bool heapFailing = false;
long liveBlocks = 0;
long allocations = 0;
// Blocks still to hand out before failing; negative: no such limit.
long blocksBeforeFailing = -1;

} // namespace

void *oru_malloc(std::size_t size)
{
    if (blocksBeforeFailing == 0)
        heapFailing = true;
    if (heapFailing || size > 0xFFFFFFFFu - kHeader)
        return nullptr;
    auto *raw = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!raw)
        return nullptr;
    const std::uint32_t recorded = static_cast<std::uint32_t>(size);
    std::memcpy(raw + kHeader - sizeof recorded, &recorded, sizeof recorded);
    ++liveBlocks;
    ++allocations;
    if (blocksBeforeFailing > 0)
        --blocksBeforeFailing;
    return raw + kHeader;
}

void oru_free(void *block)
{
    if (!block)
        return;
    --liveBlocks;
    std::free(static_cast<unsigned char *>(block) - kHeader);
}

namespace Oru::Testing {

void setHeapFailing(bool failing)
{
    heapFailing = failing;
    blocksBeforeFailing = -1;
}

void setHeapFailingAfter(long blocks)
{
    heapFailing = false;
    blocksBeforeFailing = blocks;
}

long heapAllocations()
{
    return allocations;
}

long liveHeapBlocks()
{
    return liveBlocks;
}

} // namespace Oru::Testing
