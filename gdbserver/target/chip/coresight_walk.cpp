/*
 * Walks a tree of CoreSight components depth first, starting at one base address. Each new base is
 * recorded in the walk's visited list, identified and handed to the component callback; ROM tables
 * are then read and their present entries walked recursively, with the table_end callback after
 * the last child. Unreadable or unidentified components go to the error callback and clear
 * all_readable. CoreSightWalkInit must prepare the walk first, since visited list, device numbers
 * and callbacks are shared by the whole recursion.
 */
#include "armdebug/debug_registers.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/chip/coresight.h"

#include <vector>

namespace {

// Entries before the zero word that ends the table: reads 32, 64, ... words
// until one holds the end marker, never counting past the words read.
int count_entries(CoreSightMemory &memory, std::uint32_t base, std::vector<std::uint32_t> &entries)
{
    // Short tables end after a small read. Each step starts again at base, and the last size
    // equals the vector's length, so no read runs past it.
    static const std::uint32_t kReads[] = {32, 64, 128, 256, 512, kRomTableMaxEntries};
    entries.assign(kRomTableMaxEntries, 0);
    for (std::uint32_t words : kReads) {
        // A failed read counts as an empty table: no children are walked, but table_end is still
        // called with a count of 0.
        if (!memory.CoreSightReadWords(entries.data(), base, words))
            return 0;
        for (std::uint32_t i = 0; i < words; ++i)
            if (entries[i] == 0)
                return static_cast<int>(i);
    }
    return static_cast<int>(kRomTableMaxEntries);
}

// Parentheses around the whole text mark a raw DEVTYPE for which no description was found.
void type_text(char *out, std::size_t size, const CoreSightIds &ids)
{
    const int cls = CoreSightClass(&ids);
    char name[64];
    if (cls == 1) {
        if (ids.DEVTYPE != 0)
            std::snprintf(out, size, "(type 0x%X)", ids.DEVTYPE);
        else
            std::snprintf(out, size, "type 0x%X %s", ids.DEVTYPE, "(debug bus only)");
    } else if (cls == 9) {
        const char *type = CoreSightTypeName(name, sizeof name, ids.DEVTYPE);
        if (type != nullptr && type[0] != '\0')
            std::snprintf(out, size, "type 0x%X %s", ids.DEVTYPE, type);
        else
            std::snprintf(out, size, "(type 0x%X)", ids.DEVTYPE);
    } else {
        std::snprintf(out, size, "(type 0x%X)", ids.DEVTYPE);
    }
}

} // namespace

// Clears the visited list, so a walk object used again does not report old bases as already
// displayed. It also nulls user, which the caller therefore sets afterwards.
void CoreSightWalkInit(CoreSightWalk *walk, CoreSightComponentFn component, CoreSightTableEndFn table_end,
                       CoreSightErrorFn error)
{
    *walk = CoreSightWalk{};
    walk->component = component;
    walk->table_end = table_end;
    walk->error = error;
    walk->all_readable = true;
    walk->stream = stdout;
}

bool CoreSightRomWalk(CoreSightMemory &memory, int rom, std::uint32_t base, std::uint32_t parent_PID,
                      std::uint32_t parent_PIDR4, const CoreSightEntryInfo *entry, CoreSightWalk *walk)
{
    // Stops loops between tables that list each other. Slot i belongs to device i + 1, so the line
    // names the number given on the first visit.
    for (int i = 0; i < walk->visited_count; ++i) {
        if (walk->visited[i] == base) {
            WrapperFprintf(walk->stream != nullptr ? walk->stream : stdout,
                           "ROM %d %08X: device %d (already displayed)\n", rom, base, i + 1);
            return false;
        }
    }
    if (walk->visited_count >= CoreSightWalk::kVisitedSlots) {
        // The visited table is full: a longer walk could loop unnoticed.
        if (walk->error != nullptr)
            walk->error(walk, walk->visited_count + 1, rom, base, nullptr, "too many components - not walked further");
        return false;
    }
    // Recorded before any descent, so that a child pointing back here is caught. Unreadable
    // components use up a device number too.
    walk->visited[walk->visited_count++] = base;
    const int device = walk->visited_count;

    CoreSightIds ids{};
    const bool read = CoreSightReadIds(&ids, memory, base);
    if (read && armdebug::component_id::hasPreamble(ids.CID)) {
        char text[96];
        type_text(text, sizeof text, ids);
        // Without a callback the walk descends everywhere. When the callback refuses, table_end is
        // not called for this table.
        if (walk->component != nullptr &&
            !walk->component(walk, rom, base, &ids, text, parent_PID, parent_PIDR4, entry))
            return true;
        if (!CoreSightIsRomTable(&ids))
            return true;

        std::vector<std::uint32_t> entries;
        const int count = count_entries(memory, base, entries);
        const int cls = CoreSightClass(&ids);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t e = entries[static_cast<std::size_t>(i)];
            // An absent entry is skipped but does not end the table; entry_index still counts it.
            if ((e & armdebug::rom_entry::kPresent) == 0)
                continue;
            // Lives for one pass of the loop, so a callback that keeps the entry must copy it.
            CoreSightEntryInfo info{};
            info.parent_class = cls;
            info.parent_PID = ids.PID;
            info.parent_PIDR4 = ids.PIDR4;
            info.parent_base = base;
            info.entry_index = i;
            info.power_domain = (e & armdebug::rom_entry::kPowerDomainValid) != 0
                                    ? (e & armdebug::rom_entry::kPowerDomainMask) >>
                                          armdebug::rom_entry::kPowerDomainShift
                                    : 0;
            info.format_8bit = (e & armdebug::rom_entry::kFormat32) == 0;
            // The sum wraps at 32 bits, which lets a table list components below itself:
            // 0xE00FF000 + 0xFFF0F000 gives 0xE000E000. The child's result is ignored, so one bad
            // component does not stop its siblings.
            CoreSightRomWalk(memory, device, base + (e & armdebug::rom_entry::kOffsetMask), ids.PID, ids.PIDR4, &info,
                             walk);
        }
        if (walk->table_end != nullptr)
            walk->table_end(walk, device, rom, base, cls, &ids, entries.data(), count);
        return true;
    }
    // If the read failed, ids still holds the zeros it was initialised with.
    if (walk->error != nullptr)
        walk->error(walk, device, rom, base, &ids, read ? "no valid device here" : "couldn't read device/ROM content");
    walk->all_readable = false;
    return read;
}
