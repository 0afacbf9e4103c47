// Connecting to the core and identifying it, the status lines of the
// connection, and the processor's monitor subcommands.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/common/timers.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/target/processor/processor.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bit tested in connect_trace_, which PrcConnect refreshes from read_trace_mask on each call. It
// adds details to the status lines; no step of the connection depends on it.
constexpr std::uint32_t kTraceConnect = 0x2000;
constexpr const char *kNotDebuggable = "Ep(01). Target marked as not debuggable.";
constexpr const char *kInvalidId = "Ep(03). Invalid ID for processor.";

struct CoreKind {
    std::uint32_t part;
    const char *type;
    const char *short_name;
    int number;
};
// Keyed by the part number field of CPUID. Cortex-M0 and Cortex-M0+ share the number 0, so code
// that must tell them apart has to compare the part number, as identify_core does for the compiler
// name.
constexpr CoreKind kCores[] = {{0xC20, "Cortex-M0", "CM0", 0},   {0xC60, "Cortex-M0+", "CM0+", 0},
                               {0xC23, "Cortex-M3", "CM3", 3},   {0xC24, "Cortex-M4", "CM4", 4},
                               {0xC27, "Cortex-M7", "CM7", 7},   {0xD20, "Cortex-M23", "CM23", 23},
                               {0xD21, "Cortex-M33", "CM33", 33}};

// Linear search that returns a pointer into the static table, so the caller owns nothing. A part
// that is not listed gives null, which the three lookups below turn into "<unknown>" or 255.
const CoreKind *find_core(std::uint32_t part)
{
    for (const CoreKind &k : kCores)
        if (k.part == part)
            return &k;
    return nullptr;
}

const char *wire_name(unsigned wire)
{
    // Indexed directly by the wire type value, so the order of the strings must follow that
    // numbering, and the bound of 5 below must grow with the list.
    static const char *const names[] = {"<unset_wire_type>", "JTAG", "SWD", "MON", "ALT"};
    return wire < 5 ? names[wire] : "<unknown>";
}

// First half of the "floating point pre-reader" poll: it queues a read of CPACR. A null text means
// the read went into the queue, and pending then tells the monitor that fp_precomplete has
// something to collect.
const char *fp_prequeue(Mem_ap *mem, void *, bool *pending)
{
    // The downcast holds because detect_fpu registers this callback from a Processor, on that
    // processor's own work monitor.
    auto *cpu = static_cast<Processor *>(mem);
    const char *text = cpu->word_cache().WCQueueRead1Word(Processor_registers::CPACR);
    *pending = text == nullptr;
    return text;
}

// Second half of the poll: it completes the read queued by fp_prequeue and passes on its error.
// The value itself is not looked at here.
const char *fp_precomplete(Mem_ap *mem, void *, bool *)
{
    return static_cast<Processor *>(mem)->word_cache().WCCompleteReadWrite1();
}

} // namespace

const char *Processor::CoreTypeText(std::uint32_t part)
{
    const CoreKind *k = find_core(part);
    return k ? k->type : "<unknown>";
}
const char *Processor::CoreShortName(std::uint32_t part)
{
    const CoreKind *k = find_core(part);
    return k ? k->short_name : "<unknown>";
}
// An unlisted part gives 255, which still fits the 8-bit core_number that check_component_id
// stores, and matches no number in the table.
int Processor::CoreNumber(std::uint32_t part)
{
    const CoreKind *k = find_core(part);
    return k ? k->number : 255;
}

// Formats into a local buffer and hands it to the callback, so the text is valid only during that
// call. Without a callback nothing is formatted.
void Processor::PrcStatusMessage(int level, const char *format, ...)
{
    if (!status_callback)
        return;
    // vsnprintf cuts longer messages at 127 characters and still terminates them.
    char text[128];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    status_callback(text, level);
}

// Tries the connection as asked, repeats it once with reset requested if that failed, then prints
// what was found and sets up the breakpoint and watchpoint units. Null means success; otherwise
// the result is the error text.
const char *Processor::PrcConnect(bool reset, bool halt, bool *halted_out, bool *was_in_reset, int required_core, int)
{
    connect_trace_ = gdbstub::read_trace_mask();
    // Attaching must leave the target undisturbed, so both requests are dropped before the first
    // try.
    if (interface->attach)
        reset = halt = false;
    const bool system = connect_reset.Class() > 1;
    const char *text = PrcConnectCore(reset, system, halt, stall_address, halted_out, was_in_reset, required_core);
    // A first try that already asked for a reset is not repeated. On the retry, reset_on_connect
    // acts on the reset request only when halt is set as well.
    if (text && !reset) {
        PrcStatusMessage(1, "Nc: connection failed - %s.. Retrying", text);
        text = PrcConnectCore(true, system, halt, stall_address, halted_out, was_in_reset, required_core);
    }
    if (text)
        return text;
    const unsigned wire = interface->wire_type;
    // Only the low 12 bits of the DP ID are compared, so differences higher up do not matter:
    // 0x2BA01477 & 0xFFF is 0x477 and matches.
    const bool coresight = (wire == kWireJtag || wire == kWireSwd) && (interface->dp_identification & 0xFFF) == 0x477;
    // On JTAG core_index selects the TAP, on SWD it selects the access port. Each of the two lines
    // therefore prints the index for its own wire and 0 for the other.
    PrcStatusMessage(1, "Nc: debug interface type      = %s (DAP DP ID %08X) over %s TAP %d",
                     coresight ? "CoreSight DP" : "<unknown>", interface->dp_identification, wire_name(wire),
                     wire == kWireJtag ? interface->core_index : 0);
    PrcStatusMessage(1, "Nc: processor type            = %s (CPU ID %08X) on DAP AP %d", CoreTypeText(part_number),
                     part_number, wire == kWireSwd ? interface->core_index : 0);
    const char *fpb_error = nullptr;
    // reset_debug_units cleared fpb_setup_ during the connection, so the unit is set up again here
    // with the comparator counts it has just read.
    if (!fpb_setup_)
        fpb_error = PrcBWSetupFPB(fpb_reserved_);
    if (!fpb_error) {
        PrcStatusMessage(1, "Nc: number of h/w breakpoints = %d", fpb_code_);
        PrcStatusMessage(1, "Nc: number of flash patches   = %d", fpb_literal_);
    }
    const bool dwt_was_setup = dwt_setup_;
    // Like the FPB flag, dwt_setup_ was cleared by reset_debug_units. Unlike an FPB error, a DWT
    // error is returned at once.
    if (!dwt_setup_)
        if (const char *error = PrcBWSetupDWT(dwt_reserved_))
            return error;
    PrcStatusMessage(1, "Nc: number of h/w watchpoints = %d", dwt_count_);
    return dwt_was_setup ? fpb_error : nullptr;
}

// Connecting runs these steps in order; the first that fails ends the
// connection with its error.
const char *Processor::PrcConnectCore(bool reset, bool system, bool halt, std::uint32_t stall, bool *halted_out,
                                      bool *was_in_reset, int required_core)
{
    const int core = interface->core_index;
    const char *suffix = core == -2 ? "(ANY)" : core == -1 ? "(UNSET)" : "";
    // Filled by connect_debug_bus and consumed by identify_core near the end, once the steps
    // between have accepted the core.
    std::uint32_t cpuid = 0;
    if (const char *text = connect_wire(suffix))
        return text;
    if (const char *text = connect_debug_bus(suffix, &cpuid))
        return text;
    // Must follow connect_debug_bus, which sets part_number, because the protection bits are
    // chosen by core type. It comes before the reset so that later memory accesses already use
    // them.
    set_csw_protection();
    if (const char *text = reset_on_connect(reset, system, halt, stall))
        return text;
    if (const char *text = read_connected_state(reset, halt, halted_out, was_in_reset))
        return text;
    if (const char *text = halt_on_connect(halt, halted_out))
        return text;
    report_halt_state();
    if (const char *text = check_component_id())
        return text;
    if (const char *text = detect_fpu())
        return text;
    if (const char *text = identify_core(required_core, cpuid))
        return text;
    if (const char *text = reset_debug_units())
        return text;
    finish_connection();
    return nullptr;
}

// Makes sure the wire is up, reads the TAP ID and moves the connection state on to what the MEM-AP
// layer needs. The suffix serves only the error messages.
const char *Processor::connect_wire(const char *suffix)
{
    const int core = interface->core_index;
    if (interface->connection_state < kStateConnected) {
        // The probe connection joined a server that was already running and
        // left the wire as it found it: bring the wire up here, as a connection
        // that starts its own server does.
        interface->connection_state = kStateConnected;
        // SWD is the default when no wire type was chosen. It has to be settled before
        // EmuResetWire brings the wire up.
        if (interface->wire_type == kWireUnset)
            interface->wire_type = kWireSwd;
        if (const char *text = interface->EmuResetWire(true, true, false, nullptr, nullptr)) {
            WrapperFprintf(stderr, "Nc: probe %d TAP %d%s failed to reset the wire - %s\n", interface->probe_index,
                           core, suffix, text);
            return text;
        }
    }
    unsigned id = 0;
    if (const char *text = interface->EmuReadCoreID(&id)) {
        WrapperFprintf(stderr, "Nc: probe %d TAP %d%s failed to read TAP ID - %s\n", interface->probe_index, core,
                       suffix, text);
        return text;
    }
    // A zero ID is only a warning. The connection goes on, and connect_debug_bus finds out whether
    // a core answers.
    if (id == 0)
        WrapperFprintf(stderr, "Nc: probe %d TAP %d%s gives zero TAP ID - is probe connected to a target?\n",
                       interface->probe_index, core, suffix);
    // Connected and reset: the MEM-AP layer works only in that state.
    interface->connection_state = kStateConnectedReset;
    return nullptr;
}

// Selects the access port and reads CPUID, with up to three attempts. A debug mailbox request is
// made between attempts when the part number reads as zero.
const char *Processor::connect_debug_bus(const char *suffix, std::uint32_t *cpuid)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // With JTAG the core was already picked by its TAP, so access port 0 is used. With SWD
        // core_index is the access port.
        const int index = interface->wire_type == kWireJtag ? 0 : interface->core_index;
        if (const char *text = MemConnectToAP(kMemApNone, index, nullptr)) {
            if (connect_trace_ & kTraceConnect)
                PrcStatusMessage(1,
                                 "Nc: connection to core %d%s debug bus (DpID 0x%08X AP Index[%d] 0x%08X) failed - %s",
                                 index, suffix, interface->dp_identification, interface->ap_index, ap_idr, text);
            return text;
        }
        const char *text = MemRead1Word(CPUID, cpuid, true, nullptr);
        // The part number is the field that kCores is keyed by: a CPUID of 0x410FC241 gives 0xC24,
        // a Cortex-M4.
        part_number = armdebug::Cpuid::partNumber(*cpuid);
        if (device_enabled && !text)
            break;
        // Only attempts 0 and 1 can ask the mailbox, because a request after the last attempt
        // would have no read to follow it. The answer is ignored; the next pass shows whether it
        // helped.
        if (part_number == 0 && attempt < 2) {
            // A locked part may need its debug mailbox to start a session.
            unsigned answer = 0, argument = 2;
            (void)interface->EmuDebugMailboxRequest(interface->probe_index, 7, &argument, &answer);
            continue;
        }
        if (text)
            return text;
        // Reached when CPUID was read but device_enabled is false. That is not an error here:
        // read_connected_state checks the flag and refuses the connection with its own message.
        break;
    }
    return nullptr;
}

void Processor::set_csw_protection()
{
    // CSW protection bits for the debugger's own accesses.
    using armdebug::Csw;
    // The Cortex-M7 can have a data cache, so the debugger's accesses are marked bufferable and
    // cacheable to take part in it. The other cores get both bits cleared.
    if (part_number == CPUID_CM7) {
        csw_extra_bits = (csw_extra_bits & ~(Csw::kProtMasterDebug | Csw::kProtNonSecure)) | Csw::kProtBufferable |
                         Csw::kProtCacheable;
    } else if (IsArmV8M()) {
        csw_extra_bits &= ~(Csw::kProtMasterDebug | Csw::kProtNonSecure | Csw::kProtBufferable | Csw::kProtCacheable);
        std::uint32_t pfr1 = 0;
        // A security field of 1 means the Security Extension is present, and the non-secure bit
        // then stays clear. Any other value sets it; a failed read also leaves it clear.
        if (!MemRead1Word(ID_PFR1, &pfr1, true, nullptr) && armdebug::IdPfr1::security(pfr1) != 1)
            csw_extra_bits |= Csw::kProtNonSecure;
    } else {
        csw_extra_bits &= ~(Csw::kProtNonSecure | Csw::kProtBufferable | Csw::kProtCacheable);
    }
}

// Does nothing unless reset and halt are both requested. The result of the reset itself is
// ignored; what decides is whether AIRCR can be read afterwards.
const char *Processor::reset_on_connect(bool reset, bool system, bool halt, std::uint32_t stall)
{
    const char *pending = nullptr;
    if (reset && halt) {
        if (stall)
            WrapperFprintf(stderr, "Nc: On debug connection - use %s reset, stalling when 0x%X is accessed\n",
                           system ? "system" : "core", stall);
        else
            WrapperFprintf(stderr, "Nc: On debug connection - reset using %s reset\n", system ? "system" : "core");
        // Set before the reset rather than after it, although read_connected_state sets it again
        // later for the connections that skip this step.
        connected_to_processor = true;
        (void)PrcResetProcessor(system, true, stall, -1, nullptr);
        std::uint32_t aircr = 0;
        pending = MemRead1Word(AIRCR, &aircr, true, nullptr);
        // One failed read after the reset is forgiven, and only two in a row count. The caller
        // then gets kNotDebuggable, while the real error text appears only in the status line.
        if (pending)
            pending = MemRead1Word(AIRCR, &aircr, true, nullptr);
        if (pending || (connect_trace_ & kTraceConnect))
            PrcStatusMessage(1, "Nc: Debug bus check after stop (MemAP 0x%X) %s - %s", ap_idr,
                             pending ? "FAILS" : "succeeds", pending ? pending : "OK");
    }
    return pending ? kNotDebuggable : nullptr;
}

// Refuses a core whose debug is not enabled, then reads the execution state. The results handed
// out come from the members halted and in_reset, and both output pointers may be null.
const char *Processor::read_connected_state(bool reset, bool halt, bool *halted_out, bool *was_in_reset)
{
    if (!device_enabled) {
        PrcStatusMessage(1, "Nc: Debug bus (MemAP 0x%X) connected but not set for debug %s%s%s%s%s", ap_idr,
                         "found not debuggable", reset || halt ? " after" : "", reset ? " reset" : "",
                         reset && halt ? " and" : "", halt ? " stop " : "");
        return kNotDebuggable;
    }
    PrcStatusMessage(1, "Pc: (%3d) Emulator Connected", 30);
    connected_to_processor = true;
    bool now_halted = false;
    if (const char *error = PrcGetExecutionState(&now_halted, nullptr, false, true)) {
        WrapperFprintf(stderr, "Nc: failed to read CPU state - %s\n", error);
        return error;
    }
    debug_disabled = false;
    if (halted_out)
        *halted_out = halted;
    if (was_in_reset)
        *was_in_reset = in_reset;
    return nullptr;
}

// Halts the core if asked and not yet halted. When PrcExecutionHalt fails, it requests a debug
// reset through the DP control register and tries once more, so at most two halts are attempted.
const char *Processor::halt_on_connect(bool halt, bool *halted_out)
{
    if (!halt || halted)
        return nullptr;
    for (int attempt = 0; attempt < 2 && !halted; ++attempt) {
        if (!interface->attach && !PrcExecutionHalt(halted_out, nullptr, false))
            break;
        // CTRL/STAT is read first so that the request bit is added to the current value and the
        // other control bits keep their setting.
        unsigned ctrl = 0;
        if (const char *e = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, nullptr, &ctrl, true)) {
            WrapperFprintf(stderr, "Nc: failed to read DAP STAT register - %s\n", e);
            return e;
        }
        WrapperFprintf(stderr, "Nc: Request debug reset of DAP\n");
        unsigned value = ctrl | armdebug::CtrlStat::kCDbgRstReq;
        if (const char *e = interface->EReadWriteDPWait(kDoWrite, kDpCtrlStat, nullptr, &value, true)) {
            WrapperFprintf(stderr, "Nc: failed to write DAP CTRL register - %s\n", e);
            return e;
        }
        if (const char *e = interface->EReadWriteDPWait(kDoRead, kDpCtrlStat, nullptr, &ctrl, true)) {
            WrapperFprintf(stderr, "Nc: failed to read DAP STAT register 2 - %s\n", e);
            return e;
        }
    }
    return nullptr;
}

void Processor::report_halt_state()
{
    if (halted)
        PrcStatusMessage(1, "Pc: (%3d) Debug Halt", 40);
    else if (interface->attach)
        PrcStatusMessage(1, "Pc: (%3d) No Halt on Attach", 40);
    else
        PrcStatusMessage(1, "Pc: (%3d) No Halt", 40);
    // Core registers can be read only while the core is halted in debug state, hence the second
    // condition.
    if ((connect_trace_ & kTraceConnect) && halted) {
        std::uint32_t pc = 0, sp = 0, psr = 0;
        if (!PrcReadSpPcPsr(&pc, &sp, &psr))
            PrcStatusMessage(1, "Nc: PC: %08X  SP: %08X  PSR: %08X", pc, sp, psr);
    }
}

// Accepts the system control space under either of two component classes; the second is tried only
// if the first does not match. ARMv6-M cores pass even when neither does.
const char *Processor::check_component_id()
{
    const char *cid = PrcCMReadCid(armdebug::kScsBase, armdebug::component_id::kGenericIp, kInvalidId);
    if (cid)
        cid = PrcCMReadCid(armdebug::kScsBase, armdebug::component_id::kCoreSight, kInvalidId);
    // Set even when the ID check fails. identify_core, which runs next but one, compares this
    // value with the required core.
    core_number = static_cast<std::uint8_t>(CoreNumber(part_number));
    return cid && !IsArmV6M() ? cid : nullptr;
}

// Floating point: CP10/CP11 access that sticks means a unit is there.
const char *Processor::detect_fpu()
{
    constexpr std::uint32_t kFull = armdebug::Cpacr::kCp10Cp11Full;
    std::uint32_t cpacr = 0;
    const char *fp_error = MemRead1Word(CPACR, &cpacr, true, nullptr);
    if (fp_error)
        WrapperFprintf(stderr, "Nc: failed to read CM4/CM7 CPACR - %s\n", fp_error);
    // Access already granted proves that the unit exists, so CPACR is not written and a running
    // program keeps its setting.
    if (!fp_error && (cpacr & kFull) == kFull) {
        fpu_present = true;
    } else if (!fp_error) {
        // With CPACR at 0 this writes full CP10/CP11 access. If the bits read back set, there is a
        // unit and the access is taken away again below; if they read back as 0, fpu_present is
        // not touched.
        fp_error = MemWrite1Word(CPACR, cpacr | kFull);
        if (!fp_error)
            fp_error = MemCompleteReadWrite1(nullptr);
        if (fp_error)
            WrapperFprintf(stderr, "Nc: failed to write CM4/CM7 CPACR - %s\n", fp_error);
        std::uint32_t back = 0;
        if (!fp_error) {
            fp_error = MemRead1Word(CPACR, &back, true, nullptr);
            if (fp_error)
                WrapperFprintf(stderr, "Nc: failed to read back CM4/CM7 CPACR - %s\n", fp_error);
        }
        if (!fp_error && (back & kFull) == kFull) {
            fpu_present = true;
            fp_error = MemWrite1Word(CPACR, cpacr & ~kFull);
            if (!fp_error)
                fp_error = MemCompleteReadWrite1(nullptr);
        }
    }
    if (fp_error) {
        WrapperFprintf(stderr, "Nc: failed to determine floating point support - %s\n", fp_error);
        return fp_error;
    }
    if (fpu_present) {
        bool registered = false;
        // A reconnect comes through here again, so the list is searched by name first; registering
        // twice would run the poll twice.
        for (const MemWorkMonitor::PollRecord *p = work_monitor_->polls(); p; p = p->next)
            registered |= std::strcmp(p->name, "floating point pre-reader") == 0;
        if (!registered)
            (void)work_monitor_->RegisterPoll("floating point pre-reader", 20, fp_prequeue, fp_precomplete, nullptr);
    }
    return nullptr;
}

// Checks the core against the one asked for, then records its identity. A negative required_core
// accepts any core; 0 accepts both Cortex-M0 and Cortex-M0+.
const char *Processor::identify_core(int required_core, std::uint32_t cpuid)
{
    if (required_core >= 0 && required_core != core_number) {
        PrcStatusMessage(1, "Nc: core attached (CM-%d) is not the type required (CM-%d)", core_number, required_core);
        WrapperFprintf(stderr, "Nc: failed to read identifying information - %s\n", kInvalidId);
        return kInvalidId;
    }
    // Both registers are read before any identity field is written, so a failed read leaves the
    // fields as they were.
    std::uint32_t ictr = 0, calib = 0;
    const char *id_error = MemRead1Word(ICTR, &ictr, true, nullptr);
    if (!id_error)
        id_error = MemRead1Word(SYST_CALIB, &calib, true, nullptr);
    if (id_error) {
        WrapperFprintf(stderr, "Nc: failed to read identifying information - %s\n", id_error);
        return id_error;
    }
    short_core_name = CoreShortName(part_number);
    family = "Cortex-M";
    std::snprintf(compiler_name, sizeof compiler_name, "cortex-m%d%s", core_number,
                  part_number == CPUID_CM0X ? "+" : "");
    cpu_id = cpuid;
    // For CPUID 0x410FC241 the variant is 0 and the revision 1, which Arm writes as r0p1.
    revision = static_cast<std::uint8_t>(armdebug::Cpuid::revision(cpuid));
    variant = static_cast<std::uint8_t>(armdebug::Cpuid::variant(cpuid));
    interrupt_lines = armdebug::Ictr::lines(ictr);
    systick_calibration = calib;
    return nullptr;
}

// Debug units: the FPB stays off until the first hardware breakpoint, the
// DWT comparators are cleared.
const char *Processor::reset_debug_units()
{
    std::uint32_t fp_ctrl = 0, dwt_ctrl = 0;
    const char *unit_error = MemRead1Word(FP_CTRL, &fp_ctrl, true, nullptr);
    // FP_CTRL takes a write only with its key bit set. Writing the key alone leaves the enable bit
    // at 0, which switches the unit off.
    if (!unit_error)
        unit_error = MemWrite1Word(FP_CTRL, armdebug::FpCtrl::kKey);
    if (!unit_error)
        unit_error = MemRead1Word(DWT_CTRL, &dwt_ctrl, true, nullptr);
    if (!unit_error) {
        fpb_code_ = static_cast<int>(armdebug::FpCtrl::codeComparators(fp_ctrl));
        fpb_literal_ = static_cast<int>(armdebug::FpCtrl::literalComparators(fp_ctrl));
        fpb_setup_ = false;
        dwt_count_ = static_cast<int>(armdebug::DwtCtrl::comparators(dwt_ctrl));
        // The cycle counter is started here, and the cyclehz command relies on it. ARMv6-M has no
        // such counter, so 0 is written.
        unit_error = MemWrite1Word(DWT_CTRL, IsArmV6M() ? 0 : armdebug::DwtCtrl::kCycCntEna);
        // A function value of 0 disables a comparator. With four comparators this writes registers
        // 0 to 3, so watchpoints from an earlier session cannot fire.
        for (int n = 0; !unit_error && n < dwt_count_; ++n)
            unit_error = MemWrite1Word(armdebug::DwtComp0::function(static_cast<std::uint32_t>(n)), 0);
        if (!unit_error)
            unit_error = MemCompleteReadWrite1(nullptr);
    }
    if (unit_error)
        return unit_error;
    dwt_setup_ = false;
    return nullptr;
}

void Processor::finish_connection()
{
    // Bit 0 is the reset catch. With catch_mask 0x10 and reset_catch set the mask is 0x11, so 0xEE
    // is switched off and then 0x11 on. The local copy keeps both calls on one value.
    const std::uint8_t mask = static_cast<std::uint8_t>(catch_mask | (reset_catch ? 1 : 0));
    (void)PrcEventCatch(false, static_cast<std::uint8_t>(~mask));
    (void)PrcEventCatch(true, mask);
    catchable = 0xFE;
    PrcStatusMessage(1, "Pc: (%3d) CPU ID", 50);
    identified = true;
    core_reset_support = 3;
    mask_while_stepping = true;
}

// Answers mcuarch and cyclehz itself and passes other commands to the probe interface. Returns
// whether the command was handled; an error answer counts as handled. Both reply and reply_length
// may be null.
bool Processor::PrcMonitorCommand(const char *command, unsigned length, ReplyFn reply, void *context,
                                  unsigned *reply_length)
{
    // The command comes with a length and need not be terminated, so it is copied before strtoul
    // and the comparisons use it.
    const std::string text(command, length);
    char answer[160];
    answer[0] = '\0';
    if (text == "mcuarch") {
        std::snprintf(answer, sizeof answer, "Cortex\n");
    } else if (text.compare(0, 7, "cyclehz") == 0) {
        const char *p = text.c_str() + 7;
        while (*p == ' ')
            ++p;
        char *end = nullptr;
        // The argument is the measuring time in milliseconds, 1000 if absent. Base 0 also accepts
        // hexadecimal, so 0x64 is 100; trailing characters, as in "100ms", are rejected below.
        unsigned long ms = *p ? std::strtoul(p, &end, 0) : 1000;
        if (*p && (end == p || *end)) {
            std::snprintf(answer, sizeof answer, "error %s\n", "expected a numeric baud rate\n");
        } else if (IsArmV6M()) {
            std::snprintf(answer, sizeof answer, "not implemented\n");
        } else if (halted) {
            // The cycle counter stands still while the core is halted, so no frequency could be
            // derived from it.
            std::snprintf(answer, sizeof answer, "error %s\n", "Can't time target while it is halted");
        } else {
            std::uint32_t first = 0, second = 0;
            std::uint64_t frequency = 1, start = 0, stop = 0;
            TimerFrequency(&frequency);
            TimerNow(&start);
            const char *error = MemRead1Word(DWT_CYCCNT, &first, true, nullptr);
            if (!error) {
                Sleep(static_cast<unsigned>(ms));
                error = MemRead1Word(DWT_CYCCNT, &second, true, nullptr);
            }
            TimerNow(&stop);
            // The time is measured around both reads and the sleep, because Sleep may take longer
            // than requested.
            const std::int64_t elapsed = TimerElapsedMs(frequency, start, stop);
            if (error) {
                std::snprintf(answer, sizeof answer, "error %s\n", error);
            } else if (elapsed <= 2) {
                // Too short to take the reads' own time off.
                std::snprintf(answer, sizeof answer, "error %s\n", "interval too short to time the target");
            } else {
                // Unsigned subtraction survives one wrap of the counter: from 0xFFFFFFF0 to 0x10
                // is 32 cycles. 48,000,000 cycles in 1002 ms give 48,000,000 * 1000 / 1000, or 48
                // MHz. The check above keeps the divisor at 1 or more.
                const std::uint64_t hz = std::uint64_t{second - first} * 1000 / static_cast<std::uint64_t>(elapsed - 2);
                std::snprintf(answer, sizeof answer, "hz %llu\n", static_cast<unsigned long long>(hz));
            }
        }
    } else {
        bool result = false;
        const bool handled = interface->EmuMonitorCommand(command, length, reply, context, &result);
        // The probe interface was given the reply callback itself, so no length is reported from
        // here.
        if (reply_length)
            *reply_length = 0;
        return handled;
    }
    const unsigned n = static_cast<unsigned>(std::strlen(answer));
    if (reply)
        reply(context, answer, n);
    if (reply_length)
        *reply_length = n;
    return true;
}
