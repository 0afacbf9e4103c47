/*
 * Answers address and range queries by walking the region list from the object it is called on, so
 * a search of the whole map must start at the head. Both forms skip empty regions and kinds that
 * have no bit in a 32-bit mask.
 */
#include "gdbserver/target/processor/memory_type.h"

#include <algorithm>

bool Memory_type::MemTypeFind(std::uint32_t kind_mask, std::uint32_t address) const
{
    for (const Memory_type *region = this; region; region = region->next) {
        if (region->kind >= 32 || !(kind_mask & (1u << region->kind)) || region->size == 0)
            continue;
        // Comparing the offset avoids start + size, which wraps to 0 for a region ending at
        // 0xFFFFFFFF.
        if (address >= region->start && address - region->start < region->size)
            return true;
    }
    return false;
}

int Memory_type::MemTypeFind(std::uint32_t kind_mask, Pair *pairs, int maximum, bool sort) const
{
    int count = 0;
    bool filled = false;
    for (const Memory_type *region = this; region; region = region->next) {
        if (region->kind >= 32 || !(kind_mask & (1u << region->kind)) || region->size == 0)
            continue;
        if (count >= maximum) {
            filled = true;
            break;
        }
        pairs[count++] = {region->start, region->start + region->size - 1};
    }
    // An exact fit counts as full too: four matches with maximum 4 return -4.
    if (count == maximum)
        filled = true;
    if (sort)
        std::sort(pairs, pairs + count, [](const Pair &a, const Pair &b) { return a.first < b.first; });
    // One pass: a pair joins the following one when they touch; the pass goes
    // on with the pair after the merged one.
    int out = 0;
    // Three touching regions give two pairs: 0-0xFF, 0x100-0x1FF and 0x200-0x2FF become 0-0x1FF
    // and 0x200-0x2FF.
    for (int i = 0; i < count; ++i) {
        Pair pair = pairs[i];
        if (i + 1 < count && pair.last + 1 == pairs[i + 1].first) {
            pair.last = pairs[i + 1].last;
            ++i;
        }
        pairs[out++] = pair;
    }
    return filled ? -maximum : out;
}
