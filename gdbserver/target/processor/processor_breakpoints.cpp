/*
 * Implements event catch and the lifetime of the objects polled while the core runs. An event is
 * one index used three ways: its row in kEvents, its DEMCR bit in kDemcrBits and its bit in
 * catch_mask. PrcEventCatch turns an event mask into DEMCR bits, writes them, then derives the
 * cached mask from the result.
 */
#include "gdbserver/target/processor/processor_breakpoints.h"

#include <new>
#include <utility>

namespace {

// DEMCR vector-catch bits of the eight catchable events.
constexpr std::uint32_t kDemcrBits[8] = {0x001, 0x010, 0x020, 0x040, 0x080, 0x100, 0x200, 0x400};

// The row order must match kDemcrBits, and the low five bits of each word must equal the row
// index, as in 0x00010107 for row 7.
const EVENT_CATCH_INFO kEvents[8] = {
    {"RESET", "Any reset which does not power-cycle device", 0x01000100},
    {"MPUERR", "MPU errors (access and alignment rules)", 0x00010101},
    {"NO_CP", "No Coprocessor present", 0x00010102},
    {"CHECK", "Checking errors (Usage: Div0/Unaligned)", 0x00010103},
    {"STATE", "State errors (Usage: invalid state)", 0x00010104},
    {"BUSERR", "Bus errors (read or write faults from system)", 0x00010105},
    {"INTERR", "Error during vectoring of interrupt/exception", 0x00010106},
    {"HARDF", "Hard fault (not caught by anything else)", 0x00010107},
};

} // namespace

Processor_breakpoints::Processor_breakpoints(Emu_if *emu, const Gdb_remote *config,
                                             std::unique_ptr<SemihostingSeam> semihoster)
    : Processor_registers(emu, config), work_monitor_(new MemWorkMonitor), semihoster_(std::move(semihoster))
{
}

Processor_breakpoints::~Processor_breakpoints()
{
    semihoster_.reset(); // before the work monitor its mailbox poll is registered in
    delete work_monitor_;
}

// Index -1 yields the whole table and its length, 0 to 7 a single row. The return value is the
// number of rows made available, so 0 means the index is out of range.
int Processor_breakpoints::PrcEventCatchInfo(int index, const EVENT_CATCH_INFO **record)
{
    if (index == -1) {
        if (record)
            *record = kEvents;
        return 8;
    }
    if (index < 0 || index > 7)
        return 0;
    if (record)
        *record = &kEvents[index];
    return 1;
}

// Events absent from the mask keep their present setting. Setting 0x81 on a clear register adds
// 0x001 and 0x400 to DEMCR, and catch_mask becomes 0x81.
const char *Processor_breakpoints::PrcEventCatch(bool set, std::uint8_t events)
{
    std::uint32_t demcr = 0;
    if (const char *text = MemRead1Word(DEMCR, &demcr, true, nullptr))
        return text;
    std::uint32_t value = demcr | 0x01000000; // TRCENA
    // With a boot-ROM stall the reset is caught by the stall watch instead.
    if (stall_address)
        events = static_cast<std::uint8_t>(events & ~1u);
    for (int i = 0; i < 8; ++i) {
        if (!(events >> i & 1))
            continue;
        if (set)
            value |= kDemcrBits[i];
        else
            value &= ~kDemcrBits[i];
    }
    // The write is completed before the cached state changes, so a reported failure leaves
    // catch_mask and reset_catch as they were.
    if (value != demcr) {
        if (const char *text = MemWrite1Word(DEMCR, value))
            return text;
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    }
    catch_mask = 0;
    for (int i = 0; i < 8; ++i)
        if (value & kDemcrBits[i])
            catch_mask = static_cast<std::uint16_t>(catch_mask | 1u << i);
    reset_catch = catch_mask & 1;
    return nullptr;
}
