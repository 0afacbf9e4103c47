// MEM-AP selection: the DP check and power-up, the AP scan, the CSW rules,
// the TAR increment boundary, and the register primitives.
#include "armdebug/debug_registers.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/target/processor/mem_ap.h"

#include <cstdio>
#include <new>

namespace {

constexpr std::uint32_t kTraceApScan = 0x8000;
constexpr unsigned kStickyBits = armdebug::CtrlStat::kStickyErrorsAndWData;
constexpr unsigned kAbortClearAll = armdebug::Abort::kClearErrors;
constexpr unsigned kPowerAcks = armdebug::CtrlStat::kPoweredUp;
constexpr int kDpCheckAttempts = 11;
constexpr unsigned kCswProtection = armdebug::Csw::kProtFallback;
constexpr unsigned kCswKeepMask = ~armdebug::Csw::kProtCheckMask;
constexpr unsigned kCswDeviceEn = armdebug::Csw::kDeviceEn;

// A null result means the state does not bar a connection; the connect methods pass any other
// result straight to their caller.
const char *state_text(int state)
{
    switch (state) {
    case kStateNotConnected:
        return "Ee(02). Not connected to emulator.";
    case kStateConnected:
        return "Ee(40). Connected to emulator but not reset.";
    case kStateInError:
        return "Ee(41). Connected to emulator but now in error state.";
    default:
        return nullptr;
    }
}

const char *wire_name(unsigned wire)
{
    static const char *const names[] = {"<unset_wire_type>", "JTAG", "SWD", "MON", "ALT"};
    return wire < 5 ? names[wire] : "<unknown>";
}

// IDRs (revision cleared) of access ports that are not memory access ports.
bool is_mem_ap(unsigned idr)
{
    // With the revision cleared, a later revision of a listed port still matches. An IDR not in
    // the list counts as a MEM-AP.
    const unsigned id = idr & armdebug::Idr::kRevisionIgnored;
    return !(id == 0 || id == 0x001C0000 || id == 0x001C0020 || id == 0x001C0030 || id == 0x002A0000);
}

} // namespace

// Takes over the emulator interface, which the destructor deletes. The work arrays are allocated
// with nothrow, so a failed allocation leaves a null pointer instead of raising an exception.
Mem_ap::Mem_ap(Emu_if *emu, const Gdb_remote *config)
    : interface(emu), run_words_(new (std::nothrow) unsigned[kGeneralRun]),
      wbuffs_(new (std::nothrow) WRITE_BUFF[kWbuffCount]), slots_(new (std::nothrow) VerifySlot[kSlotCount]),
      reads_(new (std::nothrow) ReadRecord[kReadRecords])
{
    // A limit outside 1 to 255 is ignored and the default stays. The limit is exclusive: 4 scans
    // ports 0 to 3.
    if (config && config->ap_index_limit >= 1 && config->ap_index_limit <= 255)
        ap_limit = config->ap_index_limit;
    trace_mask_ = gdbstub::read_trace_mask();
}

Mem_ap::~Mem_ap()
{
    for (unsigned i = 0; reads_ && i < read_count_; ++i)
        delete[] reads_[i].owned;
    delete interface;
}

// The text lives in a member buffer that the next call overwrites, so code that keeps it has to
// copy it, as record_message does. Debug port faults use a separate buffer, so the two texts can
// coexist.
const char *Mem_ap::bus_fault_text_for(unsigned address)
{
    std::snprintf(bus_fault_text, sizeof bus_fault_text, "Em(12). Target rejected debug access at location 0x%08X",
                  address);
    return bus_fault_text;
}

const char *Mem_ap::dp_fault_text_for(unsigned address)
{
    std::snprintf(dp_fault_text, sizeof dp_fault_text,
                  "Em(17). Debug port inaccessible after access at location 0x%08X", address);
    return dp_fault_text;
}

const char *Mem_ap::MemBFaultErr(unsigned address)
{
    return bus_fault_text_for(address);
}
const char *Mem_ap::MemDPFaultErr(unsigned address)
{
    return dp_fault_text_for(address);
}

// Builds SELECT from the current AP index in the top byte and the bank in bits 4 to 7: AP 1 with
// bank 1 gives 0x01000010. The CSW and TAR primitives go through here first, because MSelectBank
// may have left another bank selected.
const char *Mem_ap::queue_select(unsigned bank)
{
    current_bank = bank;
    return interface->EmuWriteDPorAP(kPortDp, kDpSelect, interface->ap_index << 24 | (bank & 0xF) << 4, 0);
}

// csw_value remembers what was written, and the cleared csw_read_back says that no read has
// confirmed it yet. The extra bits found by MemSetCtrlRules have to go into this write too, or the
// access would lose its protection settings.
const char *Mem_ap::MSetCtrlRegister(MEM_AP_INC type, MEM_AP_ACC_SZ size)
{
    (void)queue_select(0);
    csw_value = size | type << 4 | csw_extra_bits;
    csw_read_back = false;
    return interface->EmuWriteDPorAP(kPortAp, kApCsw, csw_value, 0);
}

const char *Mem_ap::MWriteCtrl(unsigned csw)
{
    (void)queue_select(0);
    csw_value = csw | csw_extra_bits;
    csw_read_back = false;
    return interface->EmuWriteDPorAP(kPortAp, kApCsw, csw_value, 0);
}

const char *Mem_ap::MReadCtrl()
{
    (void)queue_select(0);
    unsigned char ack = 0;
    const char *text = interface->EmuReadDPorAP(kPortAp, kApCsw, &csw_value, &ack, true, 0);
    if (text)
        return text;
    if (ack != Emu_if::ACK_OK)
        return "Em(07). Invalid ACK returned from DP access.";
    csw_read_back = true;
    return nullptr;
}

const char *Mem_ap::MWriteAddr(unsigned address)
{
    (void)queue_select(0);
    return interface->EmuWriteDPorAP(kPortAp, kApTar, address, 0);
}

const char *Mem_ap::MReadAddr(unsigned *address)
{
    (void)queue_select(0);
    unsigned char ack = 0;
    const char *text = interface->EmuReadDPorAP(kPortAp, kApTar, address, &ack, true, 0);
    if (!text && ack != Emu_if::ACK_OK)
        return "Em(07). Invalid ACK returned from DP access.";
    return text;
}

// The selection holds until the next primitive that selects bank 0 itself, so banked register
// accesses have to follow directly.
const char *Mem_ap::MSelectBank(int bank)
{
    return queue_select(static_cast<unsigned>(bank));
}

// Reads CTRL/STAT; clears sticky errors through ABORT when any is set.
const char *Mem_ap::dp_check()
{
    unsigned ctrl = 0;
    unsigned char ack = 0;
    if (const char *text = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, &ack, &ctrl, true))
        return text;
    if (ack != Emu_if::ACK_OK)
        return "Em(07). Invalid ACK returned from DP access.";
    if (ctrl & kStickyBits) {
        unsigned abort = kAbortClearAll;
        if (const char *text = interface->EReadWriteDPWait(kDoWrite, kDpIdAbort, &ack, &abort, true))
            return text;
    }
    return nullptr;
}

const char *Mem_ap::scan_ap(unsigned ap, unsigned *idr, unsigned *base)
{
    unsigned char ack = Emu_if::ACK_OK;
    // The bank selected here holds the identification registers, so the offsets 0x0C (otherwise
    // DRW) and 0x08 reach IDR and BASE.
    const unsigned select = armdebug::Select::of<armdebug::Idr>(ap);
    const char *text = interface->EmuWriteDPorAP(kPortDp, kDpSelect, select, 0);
    if (!text)
        text = interface->EmuReadDPorAP(kPortAp, kApDrw, nullptr, nullptr, false, 0);
    if (!text)
        text = interface->EmuWriteDPorAP(kPortDp, kDpSelect, select, 0);
    if (!text)
        text = interface->EReadWriteDPWait(kDoRead, kApDrw, &ack, idr, false);
    if (!text)
        text = interface->EReadWriteDPWait(kDoRead, kAp08, &ack, base, false);
    // A faulted read leaves the value zero, never an earlier AP's.
    if (ack != Emu_if::ACK_OK)
        *idr = *base = 0;
    if (trace_mask_ & kTraceApScan)
        WrapperFprintf(stderr, "Nc: AP[%d] %s Ack: %02X id=%X rom=%X - rc %s\n", ap, wire_name(interface->wire_type),
                       ack, *idr, *base, text ? text : "OK");
    return text;
}

// Refuses in an unsuitable state or while a transaction is open, then powers the debug port, scans
// for an access port and makes it current. A core index of -2 asks for a search; otherwise the
// index names the port.
const char *Mem_ap::MemConnectToAP(MEM_AP_ID, int core_index, int *count)
{
    trace_mask_ = gdbstub::read_trace_mask();
    if (const char *text = state_text(interface->connection_state))
        return text;
    if (transaction_type != kTransNone)
        return "Em(03). Transaction in progress - must finish.";
    if (const char *text = power_up_dap())
        return text;
    if (count)
        *count = 0;
    // Cleared before the scan, so that a failed search does not leave the earlier port marked as
    // selected.
    mem_ap_selected = false;
    ApChoice choice;
    if (const char *text = choose_ap(core_index, count, &choice))
        return text;
    if (choice.ap < 0)
        return "Em(01). Cannot find MEM-AP selected by core index (check target power)";
    return select_ap(choice);
}

// The debug port answering and its debug and system power acknowledged.
const char *Mem_ap::power_up_dap()
{
    const char *text = nullptr;
    for (int attempt = 0; attempt < kDpCheckAttempts; ++attempt) {
        text = dp_check();
        if (!text)
            break;
    }
    if (text)
        return "Em(19). Communications with DAP fails - is probe connected to a target?";
    unsigned ctrl = 0;
    if ((text = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, nullptr, &ctrl, true)))
        return text;
    // Both acknowledges must be set. The request bits are ORed into the value just read, which
    // keeps the other control bits, and a second read decides whether power arrived.
    if ((ctrl & kPowerAcks) != kPowerAcks) {
        (void)interface->EmuWriteDPorAP(kPortDp, kDpCtrlStat, ctrl | Emu_if::DP_CTRL_REQIN, 0);
        if ((text = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, nullptr, &ctrl, true)))
            return text;
        if ((ctrl & kPowerAcks) != kPowerAcks)
            return "Em(04). Cannot provide power to DAP bus.";
    }
    return nullptr;
}

// The AP to use: the one the core index names, or with index -2 the first
// MEM-AP (counting them all when asked to).
const char *Mem_ap::choose_ap(int core_index, int *count, ApChoice *choice)
{
    for (unsigned ap = 0; ap < ap_limit; ++ap) {
        unsigned idr = 0, base = 0;
        if (const char *text = scan_ap(ap, &idr, &base))
            return text;
        // Zero IDRs at ports 0 to 2 are skipped as gaps; from port 3 on, a zero ends the scan.
        // With ports 0 and 4 present and 1 to 3 empty, the scan stops at 3 and does not reach 4.
        if (idr == 0 && ap > 2)
            break;
        if (idr == 0)
            continue;
        if (core_index == -2) {
            if (!is_mem_ap(idr))
                continue;
            if (count)
                ++*count;
            // The first match stays the choice; later ones just raise the count, which is why the
            // loop ends early when no count is wanted.
            if (choice->ap < 0)
                *choice = {static_cast<int>(ap), idr, base};
            if (!count)
                break;
        } else if (static_cast<int>(ap) == core_index) {
            *choice = {core_index, idr, base};
            // A named port is accepted with any non-zero IDR, even if it is not a MEM-AP;
            // select_ap handles that case.
            if (count)
                *count = 1;
            break;
        }
    }
    return nullptr;
}

// The chosen AP made the probe's current one; a MEM-AP's CSW is read.
const char *Mem_ap::select_ap(const ApChoice &choice)
{
    const int chosen = choice.ap;
    interface->ap_index = static_cast<unsigned>(chosen);
    ap_idr = choice.idr;
    ap_base = choice.base;
    // A bank number is 0 to 15, so 0x7F marks the selected bank as unknown.
    current_bank = 0x7F;
    if (const char *text = interface->EmuSetProbeIndex())
        return text;
    // On SWD a non-zero core index follows the port found: index 2 with port 1 becomes 1, while
    // index 0 stays 0.
    if (interface->wire_type == kWireSwd && interface->core_index != 0 && interface->core_index != chosen)
        interface->core_index = chosen;
    if (const char *text = interface->EmuSetCoreIndex(static_cast<unsigned>(interface->core_index)))
        return text;
    WrapperFprintf(stderr, "Nc: Using memory from core %d after searching for a good core\n", interface->core_index);
    (void)MemSetCtrlRules(true, true, nullptr);
    // Such a port still counts as a successful connection, but mem_ap_selected stays false.
    if (!is_mem_ap(ap_idr)) {
        if (trace_mask_ & kTraceApScan)
            WrapperFprintf(stderr, "Nc: AP[%d] NonMemAP 0x%08X ROM Addr: 0x%08X\n", chosen, ap_idr, ap_base);
        return nullptr;
    }
    if (trace_mask_ & kTraceApScan)
        WrapperFprintf(stderr, "Nc: AP[%d] MemAP 0x%08X ROM Addr: 0x%08X\n", chosen, ap_idr, ap_base);
    const char *text = MReadCtrl();
    selected_ap = static_cast<unsigned>(chosen);
    device_enabled = (csw_value & kCswDeviceEn) != 0;
    mem_ap_selected = true;
    return text;
}

// Checks the debug port and clears its sticky errors, with no power request, no scan and no change
// of the selected port; its arguments are unused.
const char *Mem_ap::MemConnectToAPQuiverMulti(MEM_AP_ID, int, int *)
{
    if (const char *text = state_text(interface->connection_state))
        return text;
    if (transaction_type != kTransNone)
        return "Em(03). Transaction in progress - must finish.";
    unsigned ctrl = 0;
    unsigned char ack = Emu_if::ACK_OK;
    if (const char *text = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, nullptr, &ctrl, true))
        return text;
    if (ctrl & kStickyBits) {
        unsigned abort = kAbortClearAll;
        if (const char *text = interface->EReadWriteDPWait(kDoWrite, kDpIdAbort, &ack, &abort, true))
            return text;
        if (ack != Emu_if::ACK_OK)
            return "Em(07). Invalid ACK returned from DP access.";
    }
    return nullptr;
}

// Finds out which protection bits the port accepts: it writes the full set, reads CSW back and
// keeps the bits that stuck as csw_extra_bits for later CSW writes. On an error return, kept is
// not written.
const char *Mem_ap::MemSetCtrlRules(bool, bool, bool *kept)
{
    (void)MReadCtrl();
    csw_value &= kCswKeepMask;
    csw_extra_bits = kCswProtection;
    // The argument 0 leaves just the extra bits in the written value, so they have to be set
    // beforehand.
    if (const char *text = MWriteCtrl(0))
        return text;
    if (const char *text = MReadCtrl())
        return text;
    const unsigned kept_bits = csw_value & kCswProtection;
    if (kept_bits != kCswProtection) {
        csw_extra_bits = kept_bits;
        if (kept)
            *kept = false;
    } else if (kept) {
        *kept = true;
    }
    return nullptr;
}

// Measures where TAR wraps. One word is read with increment at the end of the first kilobyte: for
// 0x20000000, TAR starts at 0x200003FC, and if it then reads 0x20000000 the boundary is 1024,
// otherwise 4096. The address must be 4 KB aligned so that this word ends a 1 KB block but not a 4
// KB block.
const char *Mem_ap::MemSetDAPStride(unsigned address)
{
    if (address & 0xFFF)
        return "Em(18). Address provided to determine DAP transfer address stride not properly aligned.";
    unsigned word = 0;
    if (const char *text = MemRead1Word(address, &word, true, nullptr))
        return text;
    const char *text = MSetCtrlRegister(kIncSingle, kAccSzWord);
    if (!text)
        text = MWriteAddr(address + 1020);
    if (!text)
        text = interface->EmuReadMultipleAPData(1, &word, 0);
    unsigned tar = 0;
    if (!text)
        text = MReadAddr(&tar);
    if (!text)
        increment_boundary = tar == address ? 1024 : 4096;
    // Increment is switched off even after a failure, and the first error is the one reported.
    const char *end = MSetCtrlRegister(kIncOff, kAccSzWord);
    if (!text && end)
        text = end;
    if (!text)
        text = interface->EmuSendNow(true);
    return text;
}
