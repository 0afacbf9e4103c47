/*
 * Puts the runtime's malloc and free on the RTOS heap, storing each block's size in a header in
 * front of the pointer handed out.
 */
#include "platform/board/freertos_heap.h"

#include <cstring>

#include "runtime/platforminterface/orumalloc.h"
#include "standins/rtos/freertos.h"

namespace Oru::Platform::FreeRtos {

void *allocate(unsigned size)
{
    // size + header must not wrap to a small block.
    if (size > 0xFFFFFFFFu - kHeaderSize)
        return nullptr;
    auto *raw = static_cast<unsigned char *>(pvPortMalloc(std::size_t(size) + kHeaderSize));
    if (!raw)
        return nullptr;
    const std::uint32_t recorded = size;
    // A 4-byte header is filled by the word; in a 16-byte header it sits at raw + 12, directly
    // before the block.
    std::memcpy(raw + kHeaderSize - sizeof recorded, &recorded, sizeof recorded);
    return raw + kHeaderSize;
}

void deallocate(void *block)
{
    if (!block)
        return;
    vPortFree(static_cast<unsigned char *>(block) - kHeaderSize);
}

} // namespace Oru::Platform::FreeRtos

void *oru_malloc(std::size_t size)
{
    // The cast below would cut a larger size to its low 32 bits.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return Oru::Platform::FreeRtos::allocate(static_cast<unsigned>(size));
}

void oru_free(void *block)
{
    Oru::Platform::FreeRtos::deallocate(block);
}
