// The break/watch table and the three mechanisms behind it: BKPT
// instructions in memory, FPB comparators and DWT comparators.
#include "gdbserver/target/processor/processor_breakpoints.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps a fixed table of breaks and watches and maps each entry to a planted instruction, a code
// comparator or a data comparator. Callers hold ids that are the table index plus one. An
// insertion first finds a free slot, then changes the target and fills the slot last; removal goes
// the other way round. Execution breaks try software first and fall back to hardware. PBrkEnaDis
// lifts or plants the software breaks around a halt. If a reset has switched a comparator unit
// off, the next insertion sets it up again from the table.
constexpr const char *kNoResource = "Ep(20). Unable to set an execution break - no resource available.";
constexpr const char *kHwBelow = "Ep(22). HW Execution break may only be set below 0x20000000.";
constexpr const char *kSwNotSet = "Ep(23). Unable to set software break - will not set.";
constexpr const char *kSwPresent = "Ep(24). Breakpoint instruction already in memory.";
constexpr const char *kNoWatch = "Ep(25). Unable to set a watchpoint - no resource available.";
constexpr const char *kBadMask = "Ep(27). Watchpoint mask must be a power of two - 1.";
constexpr const char *kCounterLocked = "Ep(28). Counter watchpoint needs a resource locked by user/app.";
constexpr const char *kNoMatch = "Ep(30). No matching breakpoint or watchpoint.";
constexpr const char *kBadArgument = "Ep(31). Internal: Invalid break/watch argument.";
constexpr const char *kRecursion = "Ep(39). Internal: recursion in breakpoint setting.";
constexpr std::uint16_t kBkpt = 0xBE00;
// Limits the mutual recursion of ensure_dwt_ready and PrcBWInsertDWT when the target does not keep
// the DWT switched on.
constexpr int kMaxDepth = 64;

std::uint32_t dwt_reg(int n, unsigned offset)
{
    // Each comparator has a block of 16 bytes: comparator 2 with offset 8 is DWT_COMP0 + 0x28.
    return Processor_breakpoints::DWT_COMP0 + 16u * n + offset;
}

void copy_label(char *to, const char *label)
{
    // The destination must hold 64 characters. A longer label is cut to 63, and a null one becomes
    // empty.
    std::snprintf(to, 64, "%s", label ? label : "");
}

} // namespace

const char *Processor_breakpoints::PrcBWKindText(int kind)
{
    // Indexed by the numeric value of the kind, so the order must follow BW_TYPE from free to
    // cycle counting.
    static const char *const kTexts[] = {
        "<NONE>",          "software breakpoint",   "hardware breakpoint",      "write watchpoint",
        "read watchpoint", "read/write watchpoint", "cycle counting watchpoint"};
    return kind >= 0 && kind <= 6 ? kTexts[kind] : "<UNKNONW>";
}

int Processor_breakpoints::PrcBWLookupBreak(std::uint32_t address) const
{
    for (int i = 0; i < MAX_BRKWATCH; ++i)
        if ((table_[i].kind == kBwSoftware || table_[i].kind == kBwHardware) && table_[i].address == address)
            return i + 1;
    return 0;
}

int Processor_breakpoints::PrcBWLookupWatch(std::uint32_t address, bool exact) const
{
    for (int i = 0; i < MAX_BRKWATCH; ++i) {
        const BRKWATCH &e = table_[i];
        // Relies on the data watch kinds being consecutive. Cycle counting watches lie outside the
        // range and are not found here.
        if (e.kind < kBwWrite || e.kind > kBwAccess)
            continue;
        if (e.address == address)
            return i + 1;
        if (!exact && e.address == (address & static_cast<std::uint32_t>(e.flag_or_mask)))
            return i + 1;
    }
    return 0;
}

const char *Processor_breakpoints::PrcBWInsertSoftware(std::uint32_t address, std::uint32_t *saved, bool thumb16,
                                                       bool plant_only)
{
    // Only a 16-bit instruction is replaced in software. From PrcBWInsertExecution this refusal
    // leads to a hardware break.
    if (!thumb16)
        return kBadArgument;
    // Memory is handled in whole words and bit 1 of the address picks the halfword: 0x20000102
    // gives the word at 0x20000100 and a shift of 16.
    const std::uint32_t aligned = address & ~3u;
    const unsigned shift = (address & 2) ? 16 : 0;
    std::uint32_t word = 0;
    if (const char *text = MemRead1Word(aligned, &word, true, nullptr))
        return text;
    const std::uint16_t half = static_cast<std::uint16_t>(word >> shift);
    // Saving a BKPT as the original instruction would make later removal pointless, so an address
    // that already holds one is refused.
    if (half == kBkpt)
        return kSwPresent;
    // When planting again, the instruction saved at first insertion must survive, so it is not
    // written.
    if (!plant_only)
        *saved = half;
    // With the word 0x4770B580 and a shift of 16, 0x4770 is the saved half and 0xBE00B580 is
    // written; the neighbouring instruction stays.
    const std::uint32_t planted = (word & ~(0xFFFFu << shift)) | std::uint32_t{kBkpt} << shift;
    if (const char *text = MemWrite1Word(aligned, planted))
        return text;
    if (const char *text = MemCompleteReadWrite1(nullptr))
        return text;
    // Reading back finds memory that ignores writes, such as flash. The error lets
    // PrcBWInsertExecution turn to a comparator.
    std::uint32_t back = 0;
    if (const char *text = MemRead1Word(aligned, &back, true, nullptr))
        return text;
    if (back != planted)
        return kSwNotSet;
    if (plant_only)
        return nullptr;
    // While halted the memory shows the program's own instruction; it is
    // planted again before execution starts.
    if (halted) {
        if (const char *text = MemWrite1Word(aligned, word))
            return text;
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    }
    // Counts table breaks and not plantings, which is why plant_only returns before it.
    ++software_count_;
    return nullptr;
}

const char *Processor_breakpoints::PrcBWRemoveSoftware(std::uint32_t address, std::uint32_t saved, bool lift_only)
{
    // While halted the memory already holds the program's own instruction, so only the count
    // changes. The lifting pass must still touch memory and goes on.
    if (halted && !lift_only) {
        --software_count_;
        return nullptr;
    }
    const std::uint32_t aligned = address & ~3u;
    const unsigned shift = (address & 2) ? 16 : 0;
    std::uint32_t word = 0;
    if (const char *text = MemRead1Word(aligned, &word, true, nullptr))
        return text;
    if (!lift_only)
        --software_count_;
    const std::uint16_t half = static_cast<std::uint16_t>(word >> shift);
    // Restores only where a BKPT is still present. If the program memory was rewritten in the
    // meantime, the new content is kept.
    if (half == kBkpt && half != static_cast<std::uint16_t>(saved)) {
        const std::uint32_t restored = (word & ~(0xFFFFu << shift)) | (saved & 0xFFFF) << shift;
        if (const char *text = MemWrite1Word(aligned, restored))
            return text;
        return MemCompleteReadWrite1(nullptr);
    }
    return nullptr;
}

const char *Processor_breakpoints::PBrkEnaDis(bool lift)
{
    const char *first = nullptr;
    for (int i = 0; i < MAX_BRKWATCH; ++i) {
        BRKWATCH &e = table_[i];
        // Such an entry keeps its slot but is neither planted nor lifted.
        if (e.kind != kBwSoftware || e.address == 0xFFFFFFFF)
            continue; // stepped off
        // A copy is handed over, so the entry's saved instruction cannot be changed by planting.
        std::uint32_t saved = e.saved;
        const char *text = lift ? PrcBWRemoveSoftware(e.address, e.saved, true)
                                : PrcBWInsertSoftware(e.address, &saved, e.flag_or_mask != 0, true);
        // The loop goes on after a failure so that the remaining breaks are still handled; the
        // first error is the one reported.
        if (text && !first)
            first = text;
    }
    return first;
}

const char *Processor_breakpoints::PrcBWSetupFPB(std::uint32_t reserved)
{
    std::uint32_t ctrl = 0, remap = 0;
    if (const char *text = MemRead1Word(FP_CTRL, &ctrl, true, nullptr))
        return text;
    // The control word gives the comparator counts: 0x260 means 6 for code, 2 for literals, and
    // revision 1 from the zero top bits.
    fpb_literal_ = static_cast<int>(ctrl >> 8 & 0xF);
    fpb_code_ = static_cast<int>(ctrl >> 4 & 0xF);
    fpb_revision_ = static_cast<int>(ctrl >> 28) + 1;
    if (const char *text = MemRead1Word(FP_REMAP, &remap, true, nullptr))
        return text;
    fpb_full_address_ = fpb_revision_ == 2 && (remap & 0xFF & 0x3A) == 0;
    // The masks leave the address part of a comparator. The full form drops only the enable bit;
    // the older form keeps bits 2 to 28, since its top two bits choose the halfword.
    fpb_mask_ = fpb_full_address_ ? 0xFFFFFFFE : 0x1FFFFFFC;
    const char *text = MemWrite1Word(FP_REMAP, 0);
    // Literal comparators are zeroed too, so that nothing set earlier can still match once the
    // unit is enabled.
    for (int i = 0; !text && i < fpb_code_ + fpb_literal_; ++i)
        text = MemWrite1Word(FP_COMP0 + 4u * i, 0);
    // Bit 0 enables the unit, and bit 1 is the key without which the write is ignored.
    if (!text)
        text = MemWrite1Word(FP_CTRL, 3);
    if (!text)
        text = MemCompleteReadWrite1(nullptr);
    if (text)
        return text;
    // The allocation map starts empty although the table may hold hardware entries; the caller
    // must insert those again, as PrcBWInsertFPB does.
    fpb_used_ = 0;
    fpb_reserved_ = reserved;
    fpb_setup_ = true;
    return nullptr;
}

void Processor_breakpoints::PrcSWBrkAllowed(bool)
{
    // The FPB-in-use flag that would make this re-run the set-up is never set.
}

const char *Processor_breakpoints::PrcBWInsertFPB(std::uint32_t address, int *unit)
{
    if (fpb_setup_) {
        std::uint32_t ctrl = 0;
        if (const char *text = MemRead1Word(FP_CTRL, &ctrl, true, nullptr))
            return text;
        // The enable bit shows whether the earlier set-up still stands. Since the set-up sets it
        // again, the nested insertions below find it set and do not start over.
        if (!(ctrl & 1)) {
            // Reset behind our back: set up again and put every hardware entry back.
            if (const char *text = PrcBWSetupFPB(fpb_reserved_))
                return text;
            for (BRKWATCH &e : table_) {
                if (e.kind != kBwHardware)
                    continue;
                int u = 0;
                if (const char *text = PrcBWInsertFPB(e.address, &u))
                    return text;
                // The entry may get another comparator than before, so its unit is updated.
                e.unit = u;
            }
        }
    } else if (const char *text = PrcBWSetupFPB(0)) {
        return text;
    }
    // The older form compares whole words and is limited to the code region below 0x20000000; the
    // full form keeps the halfword address.
    const std::uint32_t aligned = fpb_full_address_ ? address & ~1u : address & ~3u;
    if (!fpb_full_address_ && aligned > 0x1FFFFFFF)
        return kHwBelow;
    int comparator = -1;
    std::uint32_t value = 0;
    if (!fpb_full_address_) {
        // Two halfwords of one word share a comparator.
        for (const BRKWATCH &e : table_) {
            if (e.kind != kBwHardware || (e.address & ~3u) != aligned || e.unit <= 0)
                continue;
            std::uint32_t current = 0;
            if (const char *text = MemRead1Word(FP_COMP0 + 4u * (e.unit - 1), &current, true, nullptr))
                return text;
            // The table alone is not enough: the comparator must be enabled and still hold this
            // word before the second half is added. The value 0xC0000001 then arms both halves.
            if ((current & 1) && (current & fpb_mask_) == aligned) {
                comparator = e.unit - 1;
                value = aligned | 0xC0000001;
                break;
            }
        }
    }
    if (comparator < 0) {
        // Only code comparators are searched. Bit i of either map rules out comparator i.
        for (int i = 0; i < fpb_code_; ++i) {
            if ((fpb_reserved_ >> i & 1) || (fpb_used_ >> i & 1))
                continue;
            comparator = i;
            break;
        }
        if (comparator < 0)
            return kNoResource;
        // In the older form bit 31 arms the upper halfword and bit 30 the lower: 0x08000102
        // becomes 0x88000101. The full form is just the address with the enable bit.
        value = fpb_full_address_ ? aligned | 1 : aligned | ((address & 2) ? 0x80000001 : 0x40000001);
    }
    if (const char *text = MemWrite1Word(FP_COMP0 + 4u * comparator, value))
        return text;
    if (const char *text = MemCompleteReadWrite1(nullptr))
        return text;
    fpb_used_ |= 1u << comparator;
    *unit = comparator + 1;
    return nullptr;
}

const char *Processor_breakpoints::PrcBWRemoveFPB(int unit, std::uint32_t address)
{
    bool found = false;
    // The entry must still be in the table at this point, which is why remove_entry clears it only
    // afterwards.
    for (const BRKWATCH &e : table_)
        found |= e.kind == kBwHardware && e.unit == unit && e.address == address;
    if (!found || unit <= 0)
        return kNoMatch;
    const int comparator = unit - 1;
    std::uint32_t current = 0;
    if (const char *text = MemRead1Word(FP_COMP0 + 4u * comparator, &current, true, nullptr))
        return text;
    const std::uint32_t masked = fpb_full_address_ ? address & ~1u : address & ~3u;
    std::uint32_t remaining = 0;
    // A comparator that no longer holds this address is left alone in the hardware, but its bit in
    // the map is still freed.
    if ((current & 1) && (current & fpb_mask_) == masked) {
        // Two breaks share the comparator, so only one half may go: removing the upper one from
        // 0xC8000101 leaves 0x48000101, and the lower break stays armed.
        if (!fpb_full_address_ && (current >> 30) == 3)
            remaining = (address & 2) ? current & 0x7FFFFFFF : current & 0xBFFFFFFF;
        if (const char *text = MemWrite1Word(FP_COMP0 + 4u * comparator, remaining))
            return text;
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    }
    if (remaining == 0)
        fpb_used_ &= ~(1u << comparator);
    return nullptr;
}

const char *Processor_breakpoints::PrcBWInsertExecution(std::uint32_t address, int *id, bool thumb16,
                                                        bool software_allowed, const char *label)
{
    // A second request for an address gets the existing id. No use count is kept, so one removal
    // ends the break for both.
    if (const int existing = PrcBWLookupBreak(address)) {
        if (id)
            *id = existing;
        return nullptr;
    }
    int index = -1;
    for (int i = 0; i < MAX_BRKWATCH && index < 0; ++i)
        if (table_[i].kind == kBwFree)
            index = i;
    if (index < 0)
        return kNoResource;
    BRKWATCH entry;
    // Without a memory map no address is taken for ROM, and software is tried.
    const bool in_rom = memory_map && memory_map->MemTypeFind(Memory_type::kMaskNoSoftBreak, address);
    // Any non-null value selects the hardware path below. This one is only a marker and is never
    // returned.
    const char *text = "no software";
    if (software_allowed && !in_rom) {
        // Whatever the reason for failure, the text is dropped and a comparator is tried next; the
        // caller sees only the hardware error.
        text = PrcBWInsertSoftware(address, &entry.saved, thumb16, false);
        if (!text) {
            entry.kind = kBwSoftware;
            entry.unit = index;
        }
    }
    if (text) {
        int unit = 0;
        if (const char *hw = PrcBWInsertFPB(address, &unit))
            return hw;
        entry.kind = kBwHardware;
        entry.unit = unit;
    }
    entry.address = address;
    entry.flag_or_mask = thumb16 ? 1 : 0;
    copy_label(entry.label, label);
    // Stored only after success, so a failure leaves the slot free and the table scan in
    // PrcBWInsertFPB meets no half-filled entry.
    table_[index] = entry;
    if (id)
        *id = index + 1;
    return nullptr;
}

const char *Processor_breakpoints::PrcBWSetupDWT(std::uint32_t reserved)
{
    dwt_reserved_ = reserved;
    // Stays false until the last write is done, so a failed set-up is attempted again at the next
    // insertion.
    dwt_setup_ = false;
    dwt_used_ = 0;
    std::uint32_t ctrl = 0;
    if (const char *text = MemRead1Word(DWT_CTRL, &ctrl, true, nullptr))
        return text;
    // The top four bits hold the number of comparators: 0x40000001 means 4.
    dwt_count_ = static_cast<int>(ctrl >> 28);
    // The counter enable bit also serves as the mark by which ensure_dwt_ready sees that the unit
    // is still set up. ARMv6-M gets 0 and has no such mark.
    if (const char *text = MemWrite1Word(DWT_CTRL, IsArmV6M() ? 0 : 1))
        return text;
    if (const char *text = MemCompleteReadWrite1(nullptr))
        return text;
    dwt_setup_ = true;
    return nullptr;
}

const char *Processor_breakpoints::PrcBWInsertDWT(BW_TYPE kind, std::uint32_t address, int *unit, std::uint32_t mask)
{
    std::uint32_t mask_bits = 0;
    // Zero and all ones both mean an exact address. Otherwise the mask becomes a bit count: 0xF
    // gives a span of 16 and 4 bits, while 5 gives 6, which is no power of two and is refused.
    if (mask != 0 && mask != 0xFFFFFFFF) {
        const std::uint64_t span = std::uint64_t{mask} + 1;
        if (span & (span - 1))
            return kBadMask;
        while ((std::uint64_t{1} << mask_bits) < span)
            ++mask_bits;
    }
    // Also protects the function table in program_comparator, which is indexed by the kind.
    if (kind < kBwWrite || kind > kBwCycles)
        return kBadArgument;
    if (const char *text = ensure_dwt_ready())
        return text;
    if (dwt_count_ == 0)
        return kNoWatch;
    int comparator = -1;
    // Takes the first comparator that is neither reserved nor used here and that the probe side
    // grants. A refused one is skipped, not treated as an error.
    for (int i = 0; i < dwt_count_ && comparator < 0; ++i) {
        if ((dwt_reserved_ >> i & 1) || (dwt_used_ >> i & 1))
            continue;
        if (interface->EmuDwtRequest(static_cast<unsigned>(i)) != 0)
            continue;
        comparator = i;
    }
    int displaced = -1;
    // Cycle counting works only on comparator 0, so any other find is exchanged for it.
    if (kind == kBwCycles && comparator != 0)
        if (const char *text = claim_comparator_zero(&comparator, &displaced))
            return text;
    if (comparator < 0)
        return kNoWatch;
    if (const char *text = program_comparator(comparator, kind, address, mask_bits))
        return text;
    dwt_used_ |= 1u << comparator;
    *unit = comparator + 1;
    // By now comparator 0 is marked as used, so the nested insertion must choose a different one.
    // The displaced entry keeps its slot and id; just its unit changes.
    if (displaced >= 0) {
        // The watch that held comparator 0 moves to another comparator.
        BRKWATCH &e = table_[displaced];
        int u = 0;
        if (const char *moved = PrcBWInsertDWT(e.kind, e.address, &u, static_cast<std::uint32_t>(e.flag_or_mask)))
            return moved;
        e.unit = u;
    }
    return nullptr;
}

// The DWT set up; when something turned it off since (a reset), set up again
// with every watch in the table put back.
const char *Processor_breakpoints::ensure_dwt_ready()
{
    if (!dwt_setup_)
        return PrcBWSetupDWT(0);
    std::uint32_t ctrl = armdebug::DwtCtrl::kCycCntEna;
    // There is no counter bit to inspect on ARMv6-M, so the earlier set-up is taken as still
    // valid.
    if (IsArmV6M())
        return nullptr;
    if (const char *text = MemRead1Word(DWT_CTRL, &ctrl, true, nullptr))
        return text;
    if (ctrl & armdebug::DwtCtrl::kCycCntEna)
        return nullptr;
    // Each watch put back below comes through this method again. Normally the enable bit is then
    // set and the recursion ends at once; the limit catches a bit that does not stick.
    if (++dwt_depth_ > kMaxDepth) {
        --dwt_depth_;
        return kRecursion;
    }
    // Passes the reserved map on, since the set-up overwrites it. The used map is emptied, so the
    // watches may land on other comparators.
    const char *text = PrcBWSetupDWT(dwt_reserved_);
    for (BRKWATCH &e : table_) {
        if (text)
            break;
        if (e.kind < kBwWrite || e.kind > kBwCycles)
            continue;
        int u = 0;
        text = PrcBWInsertDWT(e.kind, e.address, &u, static_cast<std::uint32_t>(e.flag_or_mask));
        if (!text)
            e.unit = u;
    }
    --dwt_depth_;
    return text;
}

// The cycle counter needs comparator 0: the one found is given back and the
// watch holding comparator 0, if any, is to move.
const char *Processor_breakpoints::claim_comparator_zero(int *comparator, int *displaced)
{
    // Given back before any of the refusals below, so that no error path keeps a comparator
    // reserved with the probe side.
    if (*comparator >= 0)
        (void)interface->EmuDwtRelease(static_cast<unsigned>(*comparator));
    if (dwt_reserved_ & 1)
        return kCounterLocked;
    for (int i = 0; i < MAX_BRKWATCH; ++i) {
        // Unit 1 is comparator 0. The kind must be tested too, because break entries use the same
        // field for their own numbering.
        if (table_[i].unit != 1 || table_[i].kind < kBwWrite || table_[i].kind > kBwCycles)
            continue;
        // A second cycle counting watch cannot move elsewhere, so the request is refused.
        if (table_[i].kind == kBwCycles)
            return kNoWatch;
        *displaced = i;
    }
    *comparator = 0;
    return nullptr;
}

const char *Processor_breakpoints::program_comparator(int comparator, BW_TYPE kind, std::uint32_t address,
                                                      std::uint32_t mask_bits)
{
    // The first row serves cores before ARMv8-M, the second ARMv8-M; the columns are write, read,
    // access and cycle counting. A write watch is 6 on the older cores and 0x15 on ARMv8-M.
    static const std::uint32_t kFunctions[2][4] = {{6, 5, 7, 0x87}, {0x15, 0x16, 0x14, 0x87}};
    const std::uint32_t function = kFunctions[IsArmV8M() ? 1 : 0][kind - kBwWrite];
    const char *text = MemWrite1Word(dwt_reg(comparator, 0), address);
    // ARMv8-M comparators have no mask register, so mask_bits is not used there.
    if (!text && !IsArmV8M())
        text = MemWrite1Word(dwt_reg(comparator, armdebug::DwtComp0::kMaskOffset), mask_bits);
    // The function is written last because it arms the comparator; the address and mask must
    // already be in place or it could match on old values.
    if (!text)
        text = MemWrite1Word(dwt_reg(comparator, armdebug::DwtComp0::kFunctionOffset), function);
    if (!text)
        text = MemCompleteReadWrite1(nullptr);
    return text;
}

const char *Processor_breakpoints::PrcBWRemoveDWT(int unit, std::uint32_t address)
{
    if (unit <= 0)
        return nullptr;
    const int comparator = unit - 1;
    // Freed in both the local map and the probe's reservation before memory is touched, so a
    // failing read does not keep it occupied.
    dwt_used_ &= ~(1u << comparator);
    (void)interface->EmuDwtRelease(static_cast<unsigned>(comparator));
    std::uint32_t comp = 0;
    if (const char *text = MemRead1Word(dwt_reg(comparator, 0), &comp, true, nullptr))
        return text;
    // A different address means the comparator no longer carries this watch; it is left as it is
    // and the removal counts as done.
    if (comp != address)
        return nullptr;
    const char *text = MemWrite1Word(dwt_reg(comparator, 0), 0);
    if (!text)
        text = MemWrite1Word(dwt_reg(comparator, 4), 0);
    if (!text)
        text = MemWrite1Word(dwt_reg(comparator, 8), 0);
    if (!text)
        text = MemCompleteReadWrite1(nullptr);
    return text;
}

const char *Processor_breakpoints::PrcBWInsertWatchpoint(std::uint32_t address, int *id, std::uint32_t mask,
                                                         BW_TYPE kind, const char *label)
{
    if (kind < kBwWrite || kind > kBwCycles)
        return kBadArgument;
    int index = -1;
    for (int i = 0; i < MAX_BRKWATCH && index < 0; ++i)
        if (table_[i].kind == kBwFree)
            index = i;
    // Checked before a comparator is claimed, so a full table leaves the target unchanged.
    if (index < 0)
        return kNoResource;
    int unit = 0;
    if (const char *text = PrcBWInsertDWT(kind, address, &unit, mask))
        return text;
    // Filled only after the comparator is programmed. If the insertion had to rebuild the DWT from
    // the table, the new watch was not in it and could not be inserted twice.
    BRKWATCH &e = table_[index];
    e = BRKWATCH{};
    e.kind = kind;
    e.unit = unit ? unit : index + 1;
    e.address = address;
    e.flag_or_mask = static_cast<int>(mask);
    copy_label(e.label, label);
    if (id)
        *id = index + 1;
    return nullptr;
}

const char *Processor_breakpoints::remove_entry(int index)
{
    BRKWATCH &e = table_[index];
    const char *text = nullptr;
    if (e.kind == kBwSoftware)
        text = PrcBWRemoveSoftware(e.address, e.saved, false);
    else if (e.kind == kBwHardware)
        text = PrcBWRemoveFPB(e.unit, e.address);
    else if (e.kind != kBwFree)
        text = PrcBWRemoveDWT(e.unit, e.address);
    // On failure the entry stays, so the caller can try the removal again with the same id.
    if (text)
        return text;
    e = BRKWATCH{};
    // A slot is reused by later insertions, so a remembered hit must not go on pointing to it.
    if (hit_id == index + 1)
        hit_id = 0;
    return nullptr;
}

const char *Processor_breakpoints::PrcBWClearByAddr(std::uint32_t address, BW_TYPE kind)
{
    bool cleared = false;
    for (int i = 0; i < MAX_BRKWATCH; ++i) {
        const BRKWATCH &e = table_[i];
        // The address 0xFFFFFFFF stands for every entry of a matching kind.
        if (e.kind == kBwFree || (address != 0xFFFFFFFF && e.address != address))
            continue;
        // A request for software also clears hardware breaks, since an insertion may have fallen
        // back to one. An access request clears write and read watches as well, but not cycle
        // counting ones.
        const bool match = e.kind == kind || (kind == kBwSoftware && e.kind == kBwHardware) ||
                           (kind == kBwAccess && e.kind >= kBwWrite && e.kind <= kBwAccess);
        if (!match)
            continue;
        // Stops at the first failure; entries cleared before it stay cleared.
        if (const char *text = remove_entry(i))
            return text;
        cleared = true;
    }
    return cleared ? nullptr : kNoMatch;
}

const char *Processor_breakpoints::PrcBWClearByID(int id)
{
    // Id 0 clears the whole table and succeeds even if it is empty, whereas a single id of a free
    // slot is reported as no match.
    if (id == 0) {
        for (int i = 0; i < MAX_BRKWATCH; ++i)
            if (table_[i].kind != kBwFree)
                if (const char *text = remove_entry(i))
                    return text;
        return nullptr;
    }
    if (id < 0 || id > MAX_BRKWATCH || table_[id - 1].kind == kBwFree)
        return kNoMatch;
    return remove_entry(id - 1);
}

bool Processor_breakpoints::PrcBWRetaskWatchpoint(std::uint32_t address, int *id, std::uint32_t, BW_TYPE kind,
                                                  const char *label, const char **error)
{
    int new_id = 0;
    const char *text = PrcBWInsertWatchpoint(address, &new_id, 0, kind, label);
    // Only a lack of comparators justifies displacing a watch. Other errors, including a full
    // table, are returned without touching an existing one.
    if (text && std::strcmp(text, kNoWatch) == 0) {
        for (int i = 0; i < MAX_BRKWATCH; ++i) {
            if (table_[i].kind < kBwWrite || table_[i].kind > kBwAccess)
                continue;
            // Copied before the clearing wipes the slot; PrcBWRestoreRetaskedWatch needs the
            // address, mask, kind and label from it.
            stall_saved_ = table_[i];
            (void)PrcBWClearByID(i + 1);
            text = PrcBWInsertWatchpoint(address, &new_id, 0, kind, label);
            // One watch at most is displaced, even if the second insertion fails.
            break;
        }
    }
    if (!text)
        table_[new_id - 1].temporary = 1;
    stall_watch_id_ = text ? 0 : new_id;
    if (id)
        *id = stall_watch_id_;
    if (error)
        *error = text;
    return text == nullptr;
}

bool Processor_breakpoints::PrcBWRestoreRetaskedWatch(int id)
{
    if (id == 0)
        return false;
    // The temporary watch goes first, because its comparator is needed for the saved one. A saved
    // kind outside the data watches means that nothing was displaced. The restored watch can come
    // back under a different id.
    if (!PrcBWClearByID(id) && stall_saved_.kind >= kBwWrite && stall_saved_.kind <= kBwAccess)
        (void)PrcBWInsertWatchpoint(stall_saved_.address, nullptr,
                                    static_cast<std::uint32_t>(stall_saved_.flag_or_mask), stall_saved_.kind,
                                    stall_saved_.label);
    stall_watch_id_ = 0;
    stall_saved_ = BRKWATCH{};
    return true;
}

const char *Processor_breakpoints::PrcBWFindWatchHit(int *index, std::uint32_t *comp, int *kind)
{
    *index = -1;
    // Sets the unit up with the reserved map kept, so that dwt_count_ is known before the
    // registers are read.
    if (!dwt_setup_)
        if (const char *text = PrcBWSetupDWT(dwt_reserved_))
            return text;
    std::uint32_t comps[16] = {}, functions[16] = {};
    const int count = dwt_count_ < 16 ? dwt_count_ : 16;
    for (int n = 0; n < count; ++n) {
        // These reads are queued and the arrays hold their values only after
        // MemCompleteReadWrite1, so they must not be examined inside this loop.
        if (const char *text = MemRead1Word(dwt_reg(n, 0), &comps[n], false, nullptr))
            return text;
        if (const char *text = MemRead1Word(dwt_reg(n, 8), &functions[n], false, nullptr))
            return text;
    }
    // Reading a function register clears its matched bit on the target, so the decision below has
    // to work from this one copy.
    if (const char *text = MemCompleteReadWrite1(nullptr))
        return text;
    for (int i = 0; i < MAX_BRKWATCH; ++i) {
        const BRKWATCH &e = table_[i];
        // Breaks and entries whose unit lies beyond the comparators read are skipped, which also
        // keeps the index within the arrays.
        if (e.kind < kBwWrite || e.kind > kBwCycles || e.unit <= 0 || e.unit > count)
            continue;
        const int n = e.unit - 1;
        // Bit 24 is the matched flag. The address must agree as well, so a comparator reprogrammed
        // by someone else is not taken for this watch. The first hit in table order wins, and with
        // none the index stays -1 and the result is null.
        if (comps[n] != e.address || !(functions[n] >> 24 & 1))
            continue;
        *index = i;
        if (comp)
            *comp = comps[n];
        if (kind) {
            const unsigned f = functions[n] & 0xF;
            *kind = f == 5 ? kBwRead : f == 6 ? kBwWrite : f == 7 ? kBwAccess : kBwFree;
        }
        return nullptr;
    }
    return nullptr;
}
