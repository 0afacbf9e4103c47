// oru_malloc and oru_free on the RTOS heap, with the size word before each
// block that the default allocator's reallocate reads.
#pragma once

#include <cstdint>

namespace Oru::Platform::FreeRtos {

// The size word sits right before each block. On the board the header is
// that word alone; on a 64-bit host the header is 16 bytes, so blocks keep
// the heap's alignment, with the word at its end.
constexpr unsigned kHeaderSize = sizeof(void *) == 4 ? 4u : 16u;

void *allocate(unsigned size);
void deallocate(void *block);

} // namespace Oru::Platform::FreeRtos
