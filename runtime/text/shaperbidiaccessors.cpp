/*
 * Lets the kit's bidirectional steps work on the shaper's slots without knowing their layout. The
 * slot accessors go through slotOf, which turns the opaque context into a slot pointer, and then
 * touch one field or the whole slot. A slot outside the buffer, or a buffer that does not exist
 * yet, reads as 0 and ignores writes. The level stack belongs to this file and not to a context,
 * so only one bidirectional run can use it at a time.
 */
#include "runtime/text/shaperbidiaccessors.h"

#include <cstdint>

namespace Oru::Private {

namespace {

// Deep enough for the deepest explicit embedding (125 levels).
constexpr int StackDepth = 128;
std::uint8_t levelStack[StackDepth];
int stackTop = 0;

// The context is the address of the buffer pointer and is followed on each call, so a buffer
// created after the accessor table is still found. The sign is tested before the cast to unsigned.
MsShaperSlot *slotOf(void *context, std::int32_t slot)
{
    MsShaperText *text = *static_cast<MsShaperText *const *>(context);
    if (!text || slot < 0 || std::uint32_t(slot) >= MsShaperText_capacity(text))
        return nullptr;
    return MsShaperText_slots(text) + slot;
}

std::uint32_t getChar(void *context, std::int32_t slot)
{
    const MsShaperSlot *s = slotOf(context, slot);
    return s ? s->character : 0;
}

std::uint8_t getLevel(void *context, std::int32_t slot)
{
    const MsShaperSlot *s = slotOf(context, slot);
    return s ? s->level : 0;
}

void setLevel(void *context, std::int32_t slot, std::uint8_t level)
{
    if (MsShaperSlot *s = slotOf(context, slot))
        s->level = level;
}

std::uint8_t getClass(void *context, std::int32_t slot)
{
    const MsShaperSlot *s = slotOf(context, slot);
    return s ? s->bidiClass : 0;
}

void setClass(void *context, std::int32_t slot, std::uint8_t bidiClass)
{
    if (MsShaperSlot *s = slotOf(context, slot))
        s->bidiClass = bidiClass;
}

std::uint8_t getOverride(void *, std::int32_t)
{
    return 0;
}

void swap(void *context, std::int32_t a, std::int32_t b)
{
    MsShaperSlot *x = slotOf(context, a);
    MsShaperSlot *y = slotOf(context, b);
    if (x && y) {
        const MsShaperSlot t = *x;
        *x = *y;
        *y = t;
    }
}

void mirror(void *context, std::int32_t slot, std::uint32_t mirrored)
{
    if (MsShaperSlot *s = slotOf(context, slot))
        s->character = mirrored;
}

// A nonzero result means failure; with 128 levels held, the stack stays as it was.
std::int32_t pushLevel(void *, std::uint8_t level)
{
    if (stackTop >= StackDepth)
        return 1;
    levelStack[stackTop++] = level;
    return 0;
}

std::int32_t popLevel(void *, std::uint8_t *level)
{
    if (stackTop == 0 || !level)
        return 1;
    *level = levelStack[--stackTop];
    return 0;
}

} // namespace

MsBidiAccessors shaperBidiAccessors(MsShaperText *const *text)
{
    // Levels left by an unfinished run are dropped here.
    stackTop = 0;
    return MsBidiAccessors{const_cast<MsShaperText **>(text),
                           getChar,
                           getLevel,
                           setLevel,
                           getClass,
                           setClass,
                           getOverride,
                           swap,
                           mirror,
                           pushLevel,
                           popLevel};
}

} // namespace Oru::Private
