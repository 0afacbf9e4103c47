/*
 * Answers which sector an address belongs to, either by arithmetic for flash with one sector size
 * or by a search through a table of runs and gaps. AppendSectors fills that table from a driver's
 * sector list, and the lookup and the enumeration then read it, so it has to be built before they
 * give useful answers. The lookup numbers sectors across all runs without counting gaps. Those
 * numbers also suit the log here, which joins neighbouring finished sectors into runs and prints
 * them for messages.
 */
#include "gdbserver/target/flash/flash_program.h"

#include <cstdio>

namespace {

// An offset with this value ends a driver's sector list.
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3072 & 3071 is
// 2048. FlashSectorOf depends on this when it masks an address down to its sector start.
bool is_sector_size(uint32_t size)
{
    return size >= 256 && (size & (size - 1)) == 0;
}

} // namespace

void FlashProgramLog::Add(uint32_t index, uint32_t start, uint32_t end)
{
    // Extends the last run when both the number and the address follow on, so sectors should
    // arrive in ascending order to merge. Sector 16 ending at 0x11000 and sector 17 starting there
    // become one run; across a gap the addresses differ and a new run begins.
    if (!written.empty() && written.back().last_index + 1 == index && written.back().end == start) {
        written.back().last_index = index;
        written.back().end = end;
        return;
    }
    written.push_back({index, index, start, end});
}

std::string FlashProgramLog::Text() const
{
    if (written.empty())
        return "none";
    std::string text;
    for (const Run &r : written) {
        char piece[80];
        if (r.first_index == r.last_index)
            std::snprintf(piece, sizeof piece, "%u (0x%08X-0x%08X)", r.first_index, r.start, r.end - 1);
        else
            std::snprintf(piece, sizeof piece, "%u-%u (0x%08X-0x%08X)", r.first_index, r.last_index, r.start,
                          r.end - 1);
        if (!text.empty())
            text += ", ";
        text += piece;
    }
    return text;
}

Flash_program::Flash_program(uint32_t base, uint32_t size) : flash_base(base), flash_size(size) {}

Flash_program::~Flash_program()
{
    // The object owns code_copy, which must come from new[] or be null. Copying the class is
    // disabled, so two objects cannot free the same block.
    delete[] code_copy;
}

bool Flash_program::FlashSectorOf(uint32_t address, uint32_t *sector_size, uint32_t *sector_start,
                                  uint32_t *sector_index, uint32_t *entry_number, bool *locked)
{
    // One sector size for the whole flash needs no table: the results are computed from the
    // address and flash_base, and entry number 0 says that no table entry was involved.
    if (uniform_sector_size != 0) {
        const uint32_t size = uniform_sector_size;
        if (sector_size)
            *sector_size = size;
        if (sector_start)
            *sector_start = address & ~(size - 1);
        if (sector_index)
            *sector_index = (address - flash_base) / size;
        if (entry_number)
            *entry_number = 0;
        if (locked)
            *locked = false;
        return true;
    }
    if (entry_count == 0 || address < sectors[0].start)
        return false;
    uint32_t earlier = 0;
    for (uint32_t i = 0; i < entry_count && i < kMaxSectorEntries; ++i) {
        const FlashSectorEntry &e = sectors[i];
        // The products and the end are 64 bits wide so that a run reaching the top of the 32-bit
        // address space does not wrap to a small end.
        const uint64_t size = uint64_t{e.size256} * 256;
        const uint64_t end = uint64_t{e.start} + size * e.count;
        if (size != 0 && address >= e.start && address < end) {
            if (sector_size)
                *sector_size = static_cast<uint32_t>(size);
            if (sector_start)
                *sector_start = address & ~static_cast<uint32_t>(size - 1);
            // With four 0x1000 sectors at 0 followed by 0x8000 sectors at 0x8000, address 0x10000
            // is number 1 in its run plus 4 earlier ones, so 5.
            if (sector_index)
                *sector_index = static_cast<uint32_t>((address - e.start) / size) + earlier;
            // Counts from one, because zero is the answer for uniform flash.
            if (entry_number)
                *entry_number = i + 1;
            if (locked)
                *locked = e.locked != 0;
            // An address in a gap fills the outputs too but returns false. A caller can use the
            // size to step over the gap.
            return e.gap == 0;
        }
        if (e.gap == 0)
            earlier += e.count;
    }
    return false;
}

// Calls back once per run of equal sectors, not once per sector. A false from the callback stops
// the walk and becomes the result.
bool Flash_program::FlashSectorEnum(FlashSectorFn callback, void *user)
{
    if (uniform_sector_size != 0)
        return callback(user, flash_base, flash_size, uniform_sector_size, false);
    for (uint32_t i = 0; i < entry_count && i < kMaxSectorEntries; ++i) {
        const FlashSectorEntry &e = sectors[i];
        if (e.gap != 0 || e.count == 0)
            continue;
        const uint32_t size = uint32_t{e.size256} * 256;
        if (!callback(user, e.start, size * e.count, size, e.locked != 0))
            return false;
    }
    return true;
}

const char *Flash_program::AppendSectors(uint32_t base, uint32_t size, const FlashDeviceSector *list,
                                         uint32_t list_entries, uint32_t *total, const char **gap_note)
{
    // Built on copies so that a malformed list leaves the table as it was.
    FlashSectorEntry table[kMaxSectorEntries];
    uint32_t count = entry_count;
    for (uint32_t i = 0; i < count; ++i)
        table[i] = sectors[i];
    uint32_t added = 0;
    uint32_t remaining = size;
    const char *note = nullptr;
    uint32_t read = 0;
    uint32_t last_size = 0;
    for (uint32_t i = 0; i < list_entries && list[i].offset != kEndMarker; ++i) {
        const FlashDeviceSector &e = list[i];
        // The next entry bounds the current one. The index is tested first so that nothing beyond
        // list_entries is read.
        const bool next_is_end = i + 1 >= list_entries || list[i + 1].offset == kEndMarker;
        if (!next_is_end && list[i + 1].offset <= e.offset)
            return "Ef: Flash driver sector list offsets do not increase.";
        if (count >= kMaxSectorEntries)
            return "Ef: Flash driver sector list has more than 32 entries.";
        FlashSectorEntry out;
        // Size zero marks a gap reaching to the next entry. A gap at the end has nothing to bound
        // it and gets length 0.
        if (e.size == 0) {
            const uint32_t length = next_is_end ? 0 : list[i + 1].offset - e.offset;
            if (length / 256 > 0xFFFF)
                return "Ef: Flash driver sector list has a gap too large for the sector table.";
            out.start = base + e.offset;
            out.size256 = static_cast<uint16_t>(length / 256);
            out.count = 1;
            out.gap = 1;
            if (read == 0)
                note = "Ef: Flash driver provides sector list beginning with a gap.";
            if (next_is_end)
                note = "Ef: Flash driver provides sector list ending with a gap.";
        } else {
            if (!is_sector_size(e.size) || e.size / 256 > 0xFFFF)
                return "Ef: Flash driver sector size is not a power of two of at least 256.";
            // With the flash used up, the entry keeps count 0, which lookup and enumeration pass
            // over. Otherwise it runs to the next offset, or to the end of the flash if it is
            // last: 0xC000 bytes left in 0x4000 sectors give 3.
            if (remaining != 0) {
                uint32_t number = (next_is_end ? remaining : list[i + 1].offset - e.offset) / e.size;
                if (uint64_t{number} * e.size > remaining)
                    number = remaining / e.size;
                if (number > 0xFFFF)
                    return "Ef: Flash driver sector list has more than 65535 sectors in one entry.";
                out.start = base + e.offset;
                out.size256 = static_cast<uint16_t>(e.size / 256);
                out.count = static_cast<uint16_t>(number);
                remaining -= number * e.size;
                added += number;
            }
        }
        table[count++] = out;
        last_size = e.size;
        ++read;
    }
    // Flash left over behind the last entry counts in sectors of its size; a
    // list ending with a gap gives no size to count in.
    if (remaining != 0 && read != 0 && last_size != 0)
        added += remaining / last_size;
    // No error return follows, so the new entries can now go into the real table.
    for (uint32_t i = entry_count; i < count; ++i)
        sectors[i] = table[i];
    entry_count = count;
    if (total)
        *total += added;
    if (gap_note)
        *gap_note = note;
    return nullptr;
}
