// The board's fixed memory regions. On the board they are addresses of the
// linker layout; on the host, arrays of the same sizes stand in for them.
#pragma once

#include <cstdint>

#include "standins/rtos/freertos.h"

namespace Oru::Platform::MemoryMap {

// Preloaded image data, allocated downward from the top.
constexpr std::uint32_t kPreloadFloor = 0x80800000u;
constexpr std::uint32_t kPreloadTop = 0x81000000u;
// The GPU's contiguous memory, at the start of the non-cacheable 16 MB.
constexpr std::uint32_t kGpuMemoryBase = 0x81000000u;
constexpr std::uint32_t kGpuMemorySize = 0x200000u;
// The non-cacheable heap (frame buffers).
constexpr std::uint32_t kNonCacheableHeapBegin = 0x81200000u;
constexpr std::uint32_t kNonCacheableHeapEnd = 0x82000000u;
// The GPU preprocess cache (OruPreprocessCache), after the module data.
constexpr std::uint32_t kPreprocessCacheSize = 512u * 1024u;
// The RTOS heap, right after the preprocess cache.
constexpr std::uint32_t kRtosHeapSize = 0x780000u;

static_assert(kRtosHeapSize == configTOTAL_HEAP_SIZE, "the RTOS heap is configured with the board's size");

struct Region {
    unsigned char *begin;
    unsigned char *end;

    std::uint32_t size() const { return static_cast<std::uint32_t>(end - begin); }
};

Region preloadRegion();
Region gpuMemoryRegion();
Region nonCacheableHeapRegion();
Region preprocessCacheRegion();

} // namespace Oru::Platform::MemoryMap
