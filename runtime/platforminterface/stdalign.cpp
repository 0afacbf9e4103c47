/*
 * Moves a pointer up to an aligned address inside a buffer and charges the skipped bytes to the
 * remaining space.
 */
#include "runtime/platforminterface/stdalign.h"

#include <cstdint>

namespace Oru::PlatformInterface {

void *stdalign(unsigned alignment, unsigned size, void *&ptr, unsigned &space)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(ptr);
    // The outer modulo turns a full alignment into 0 for an aligned address; address 13 with
    // alignment 8 gives 3.
    const unsigned padding = static_cast<unsigned>((alignment - address % alignment) % alignment);
    // Subtracting in two steps keeps padding + size from wrapping around.
    if (space < padding || space - padding < size)
        return nullptr;
    ptr = static_cast<char *>(ptr) + padding;
    // Just the padding is deducted; the caller accounts for the size bytes itself.
    space -= padding;
    return ptr;
}

} // namespace Oru::PlatformInterface
