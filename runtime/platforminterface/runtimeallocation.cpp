/*
 * Copies a record's initial data into an aligned block from the platform's allocator for its type,
 * then points the record at the copy.
 */
#include "runtime/platforminterface/runtimeallocation.h"

#include <cstring>

#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::PlatformInterface {

void initializeRuntimeAllocation(const RuntimeAllocation &allocation)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    MemoryAllocator *allocator = platform->memoryAllocator(
        static_cast<MemoryAllocator::AllocationType>(allocation.type));
    // Without an allocator for this type the pointer keeps referring to the original data.
    if (!allocator)
        return;
    const std::int32_t alignment = platform->config().memoryAlignment;
    const AlignedBlock block = memutil_aligned_alloc(alignment > 0 ? static_cast<unsigned>(alignment) : 1u,
                                                     allocation.length, allocator);
    if (!block.aligned)
        error(92, 108, static_cast<std::int32_t>(allocation.length), alignment, allocation.type);
    // The record's pointer is still the source here, so the copy has to come before it is
    // redirected to the new block.
    if (allocation.length > 0)
        std::memcpy(block.aligned, *allocation.data, allocation.length);
    *allocation.data = block.aligned;
}

} // namespace Oru::PlatformInterface
