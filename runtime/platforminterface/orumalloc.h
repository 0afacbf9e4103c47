// The runtime's general-purpose heap, supplied by the port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every block returned by oru_malloc is preceded by a 32-bit word holding the
// requested size; the default allocator's reallocate relies on it.
void *oru_malloc(std::size_t size);
void oru_free(void *block);

namespace Oru::PlatformInterface {

inline std::uint32_t oruAllocatedSize(const void *block)
{
    std::uint32_t size;
    std::memcpy(&size, static_cast<const unsigned char *>(block) - sizeof size, sizeof size);
    return size;
}

} // namespace Oru::PlatformInterface
