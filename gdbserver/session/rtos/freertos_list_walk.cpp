// Stepping through a FreeRTOS list and unlinking an item, as the kernel does.
#include "gdbserver/session/rtos/freertos.h"

namespace {

// List item words.
constexpr unsigned ITEM_NEXT = 1;
constexpr unsigned ITEM_PREVIOUS = 2;
constexpr unsigned ITEM_OWNER = 3;
constexpr unsigned ITEM_CONTAINER = 4;
// List words.
constexpr unsigned LIST_COUNT = 0;
constexpr unsigned LIST_INDEX = 1;

} // namespace

// The list must hold at least one item: in an empty list the end marker follows itself and has no
// owner. With items A and B and the iterator on B, the next entry is the marker, so the step goes
// on to A.
void FreeRTOS::ListNextOwner(uint32_t *owner, uint32_t list, uint32_t *iterator)
{
    uint32_t item[ITEM_SIZE / 4];
    if (readWords(*iterator, ITEM_SIZE / 4, item))
        return;
    *iterator = item[ITEM_NEXT];
    if (*iterator == list + END_MARKER_OFFSET) {
        if (readWords(*iterator, ITEM_SIZE / 4, item))
            return;
        *iterator = item[ITEM_NEXT];
    }
    if (readWords(*iterator, ITEM_SIZE / 4, item))
        return;
    *owner = item[ITEM_OWNER];
}

const char *FreeRTOS::RemoveFromList(uint32_t listItem)
{
    uint32_t item[ITEM_SIZE / 4];
    if (const char *error = readWords(listItem, ITEM_SIZE / 4, item))
        return error;
    const uint32_t container = item[ITEM_CONTAINER];
    if (container == 0)
        return nullptr; // in no list
    uint32_t list[LIST_SIZE / 4];
    if (const char *error = readWords(container, LIST_SIZE / 4, list))
        return error;
    if (const char *error = host_->rtosUnloadFlashDrivers())
        return error;
    const uint32_t next = item[ITEM_NEXT];
    const uint32_t previous = item[ITEM_PREVIOUS];
    // The end marker keeps its links at the same words as an item, so the ends need no special
    // case. Removing the only item leaves the marker linked to itself.
    if (const char *error = writeWord(next + ITEM_PREVIOUS * 4, previous))
        return error;
    if (const char *error = writeWord(previous + ITEM_NEXT * 4, next))
        return error;
    // The index steps back, so the kernel's next advance lands on the item after the removed one.
    if (list[LIST_INDEX] == listItem)
        if (const char *error = writeWord(container + LIST_INDEX * 4, previous))
            return error;
    // With its container cleared, a second call for this item changes nothing.
    if (const char *error = writeWord(listItem + ITEM_CONTAINER * 4, 0))
        return error;
    return writeWord(container + LIST_COUNT * 4, list[LIST_COUNT] - 1);
}
