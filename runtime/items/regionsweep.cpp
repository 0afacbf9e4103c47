/*
 * Walks the rectangles from top to bottom in bands within which the set of crossing rectangles
 * stays the same. A pending list, sorted by top, feeds an active list, sorted by left, and every
 * band emits the merged runs of the active list. Both lists are threaded through the links of the
 * caller's slots, so the sweep allocates no list nodes of its own.
 */
#include "runtime/items/regionsweep.h"

#include <climits>

namespace Oru::Private {

using Slot = RegionRepaintStrategy::Slot;

namespace {

void link(Slot **at, Slot *slot)
{
    slot->next = *at;
    if (*at)
        (*at)->prev = slot;
    *at = slot;
}

// By top, then left; an equal rectangle goes before those already listed.
void insertByTopLeft(Slot **list, Slot *slot)
{
    Slot **at = list;
    Slot *before = nullptr;
    while (*at &&
           ((*at)->rect.y1 < slot->rect.y1 || ((*at)->rect.y1 == slot->rect.y1 && (*at)->rect.x1 < slot->rect.x1))) {
        before = *at;
        at = &(*at)->next;
    }
    link(at, slot);
    slot->prev = before;
}

// By left alone, the order emitBand relies on to merge runs in a single pass.
void insertByLeft(Slot **list, Slot *slot)
{
    Slot **at = list;
    Slot *before = nullptr;
    while (*at && (*at)->rect.x1 <= slot->rect.x1) {
        before = *at;
        at = &(*at)->next;
    }
    link(at, slot);
    slot->prev = before;
}

// Emits the merged x-runs of the active rectangles for one band.
bool emitBand(const Slot *active, int top, int height, DirtyRegion &region)
{
    int runLeft = 0;
    int runRight = -1;
    bool open = false;
    for (const Slot *s = active; s; s = s->next) {
        // Right edges are inclusive, hence the + 1: x ranges 0..9 and 10..19 touch and become one
        // span of width 20, while 0..9 and 11..19 stay two.
        if (open && s->rect.x1 <= runRight + 1) {
            if (s->rect.x2 > runRight)
                runRight = s->rect.x2;
            continue;
        }
        if (open && !region.emitSpan(runLeft, top, runRight - runLeft + 1, height))
            return false;
        runLeft = s->rect.x1;
        runRight = s->rect.x2;
        open = true;
    }
    return !open || region.emitSpan(runLeft, top, runRight - runLeft + 1, height);
}

} // namespace

bool sweepIntoRegion(Slot *slots, int count, DirtyRegion &region)
{
    region.clear(DirtyRegion::MergeMode);

    Slot *pending = nullptr;
    for (int i = 0; i < count; ++i) {
        // An empty or inverted rectangle would end no band and stall the sweep.
        if (!slots[i].rect.isEmpty())
            insertByTopLeft(&pending, &slots[i]);
    }

    Slot *active = nullptr;
    int y = 0;
    while (pending || active) {
        // With nothing active, y jumps over the empty gap to the next top edge.
        if (!active)
            y = pending->rect.y1;
        while (pending && pending->rect.y1 == y) {
            Slot *starting = pending;
            // The successor must be read first, because insertByLeft overwrites the link.
            pending = starting->next;
            insertByLeft(&active, starting);
        }

        // The band end is exclusive. With rows 0..9 active and the next top at 4, the band covers
        // rows 0..3; the next one starts at 4 with both active.
        int bandEnd = pending ? pending->rect.y1 : INT_MAX;
        for (const Slot *s = active; s; s = s->next) {
            if (s->rect.y2 + 1 < bandEnd)
                bandEnd = s->rect.y2 + 1;
        }
        if (!emitBand(active, y, bandEnd - y, region))
            return false;

        for (Slot **at = &active; *at;) {
            if ((*at)->rect.y2 + 1 == bandEnd)
                *at = (*at)->next;
            else
                at = &(*at)->next;
        }
        y = bandEnd;
    }
    return true;
}

} // namespace Oru::Private
