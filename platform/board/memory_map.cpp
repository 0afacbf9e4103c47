/*
 * Supplies the begin and end of each fixed memory region, with end one past the last byte. The
 * target build turns the layout constants into pointers, while the host build hands out static
 * arrays, so callers work the same on both.
 */
#include "platform/board/memory_map.h"

namespace Oru::Platform::MemoryMap {

#if defined(ORU_TARGET_BUILD)

extern "C" unsigned char OruPreprocessCache[]; // from the linker layout

namespace {

Region at(std::uint32_t begin, std::uint32_t end)
{
    return {reinterpret_cast<unsigned char *>(begin), reinterpret_cast<unsigned char *>(end)};
}

} // namespace

Region preloadRegion()
{
    return at(kPreloadFloor, kPreloadTop);
}

Region gpuMemoryRegion()
{
    return at(kGpuMemoryBase, kGpuMemoryBase + kGpuMemorySize);
}

Region nonCacheableHeapRegion()
{
    return at(kNonCacheableHeapBegin, kNonCacheableHeapEnd);
}

Region preprocessCacheRegion()
{
    // The linker symbol carries no size, so the end comes from the constant, which must match the
    // space the layout reserves.
    return {OruPreprocessCache, OruPreprocessCache + kPreprocessCacheSize};
}

#else

namespace {

// Sized by the same constants as the board's regions: 0x81000000 - 0x80800000 gives 8 MB here.
alignas(64) unsigned char preload[kPreloadTop - kPreloadFloor];
alignas(64) unsigned char gpuMemory[kGpuMemorySize];
alignas(64) unsigned char nonCacheableHeap[kNonCacheableHeapEnd - kNonCacheableHeapBegin];
alignas(64) unsigned char preprocessCache[kPreprocessCacheSize];

} // namespace

Region preloadRegion()
{
    return {preload, preload + sizeof preload};
}

Region gpuMemoryRegion()
{
    return {gpuMemory, gpuMemory + sizeof gpuMemory};
}

Region nonCacheableHeapRegion()
{
    return {nonCacheableHeap, nonCacheableHeap + sizeof nonCacheableHeap};
}

Region preprocessCacheRegion()
{
    return {preprocessCache, preprocessCache + sizeof preprocessCache};
}

#endif

} // namespace Oru::Platform::MemoryMap
