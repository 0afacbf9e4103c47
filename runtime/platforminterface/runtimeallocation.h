// Compiled-in data that must live in typed memory at run time (for example
// font alpha maps); an image's main relocates each record at start-up.
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

struct RuntimeAllocation {
    // The pointer that is made to point at the copy.
    void **data;
    unsigned length;
    // A MemoryAllocator::AllocationType.
    std::uint8_t type;
};

// One allocation type an image uses and the bytes set aside for it.
struct RuntimeAllocationTypeInfo {
    std::int32_t type;
    std::uint32_t capacity;
};

// Copies the data into memory of the record's type, aligned to the platform
// configuration's memoryAlignment. A platform without an allocator for the
// type leaves the data where it is; no memory is fatal.
void initializeRuntimeAllocation(const RuntimeAllocation &allocation);

} // namespace Oru::PlatformInterface

// Generated per image: the allocation types it uses (read by the resource caches).
extern const Oru::PlatformInterface::RuntimeAllocationTypeInfo oruRuntimeAllocationTypeInfo[];
