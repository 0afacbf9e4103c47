// Halting, running and stepping the core, waiting for a halt, resets, vector
// catch, interrupt masking and the close-down of a debug session.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/processor/processor_execution.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kCannotHalt = "Ep(04). Cannot halt processor.";
using armdebug::Aircr;
using armdebug::Demcr;
using armdebug::Dhcsr;
// DHCSR ignores a write whose upper half does not hold this key, so each write to it below
// includes the key.
constexpr std::uint32_t kKey = Dhcsr::kDbgKey;

} // namespace

// Reads the state, writes C_HALT and polls until the core reports the halt. Returns null if it is
// halted at the end, including when it already was. Both output pointers may be null.
const char *Processor_execution::PrcExecutionHalt(bool *halted_out, char *text, bool snap_stall)
{
    if (const char *error = PrcGetExecutionState(halted_out, text, true, true)) {
        stop_code = 5;
        return error;
    }
    if (halted)
        return nullptr;
    // C_SNAPSTALL is added only if the caller allows it and the state shows a stalled core, where
    // an ordinary halt may wait for a memory access that does not finish. C_HALT works only
    // together with C_DEBUGEN.
    const std::uint32_t value = (snap_stall && (state_word & 0x80))
                                    ? kKey | Dhcsr::kCSnapStall | Dhcsr::kCDebugEn | Dhcsr::kCHalt
                                    : kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt;
    if (const char *error = MemWrite1Word(DHCSR, value))
        return error;
    if (const char *error = MemCompleteReadWrite1(nullptr))
        return error;
    std::uint32_t history = history_bits(true);
    // Up to 32 state reads. A failed read uses up a turn but does not end the attempt.
    for (int i = 0; i < 32 && !halted; ++i) {
        if (PrcGetExecutionState(halted_out, nullptr, true, true))
            continue;
        // Each read replaces state_word, so conditions seen on the way are collected in history:
        // bits 0x70 move up to 0x700, for example 0x40 to 0x400. They are merged back once the
        // core has halted.
        history |= (state_word & 0x70) << 4 & 0x700;
        history |= state_word & 0x400;
    }
    if (!halted) {
        if (status_callback)
            status_callback("Cannot halt processor", 0);
        return kCannotHalt;
    }
    state_word |= history;
    if (halted_out)
        *halted_out = true;
    if (text)
        PrcExecutionStateText(text);
    return nullptr;
}

// First waits for a readable state, then polls until the core halts, stalls or the budget runs
// out. Returns null only if the core is halted.
const char *Processor_execution::PrcWaitForHalt(char *text)
{
    const char *error = nullptr;
    for (unsigned waited = 0;; waited += 25) {
        error = PrcGetExecutionState(nullptr, text, stall_address == 0, true);
        if (!error)
            break;
        // Right after a reset the state may be unreadable for a while. Retrying every 25 ms makes
        // 21 reads over 500 ms before the error is returned.
        if (waited >= 500)
            return error;
        Sleep(25);
    }
    if (halted) {
        if (text)
            PrcExecutionStateText(text);
        return nullptr;
    }
    // Counted in the units added to elapsed, not in measured time. An ordinary pass without a
    // sleep adds 2, so 5000 lasts for 2501 such passes.
    const unsigned budget = stall_watch_id_ ? 3000 : 5000;
    std::uint32_t history = history_bits(true);
    unsigned elapsed = 0;
    bool reset_reported = false;
    for (unsigned pass = 0; elapsed <= budget; ++pass) {
        if (const char *e = PrcGetExecutionState(nullptr, nullptr, true, true))
            return e;
        history |= (state_word & 0x70) << 4 & 0x700;
        history |= state_word & 0x400;
        if (halted)
            break;
        if (locked_up) {
            // A core in lockup does not stop by itself, so a halt is requested and the loop goes
            // on to look for it.
            PrcReportExecChange(kExecLockedUp, execution_mode == 1);
            if (const char *e = MemWrite1Word(DHCSR, kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt))
                return e;
            (void)MemCompleteReadWrite1(nullptr);
        } else if (state_word & 0x80) {
            PrcReportExecChange(kExecStalled, execution_mode == 1);
            // A stalled core ends the wait without being halted, so the caller gets kCannotHalt
            // along with the stall report.
            break;
        } else if (execution_mode == 1 && pass >= 5000) {
            (void)MemWrite1Word(DHCSR, kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt);
            (void)MemCompleteReadWrite1(nullptr);
        } else {
            // Reported once per wait, since a target held in reset would otherwise repeat it on
            // each pass.
            if ((state_word & 0x40) && !reset_reported) {
                PrcReportExecChange(kExecInReset, execution_mode == 1);
                reset_reported = true;
            }
            const unsigned delay = pass < 60000 ? 0 : pass < 600000 ? 1 : 100;
            if (pass == 1000)
                WrapperFprintf(stderr, "Nc: Waiting for target to stop...\n");
            if (delay)
                Sleep(delay);
            elapsed += delay + 2;
        }
    }
    state_word |= history;
    if (!halted)
        WrapperFprintf(stderr, "Wc: Warning - processor did not halt - gave up waiting\n");
    if (text)
        PrcExecutionStateText(text);
    return halted ? nullptr : kCannotHalt;
}

// Starts or steps the core and waits for the next halt if asked. A pc of 0xFFFFFFFF means the
// current PC, read from the core. skip_state_query is for callers that already know the state,
// such as step_off_breakpoint.
const char *Processor_execution::PrcStartExecution(bool step, bool wait, std::uint32_t pc, bool skip_state_query)
{
    if (!skip_state_query)
        if (const char *error = PrcGetExecutionState(nullptr, nullptr, true, true))
            return error;
    // With the core already running, a step turns into a halt request, while a plain start has
    // nothing to write and goes straight to the optional wait.
    if (!halted) {
        if (step)
            return PrcExecutionHalt(nullptr, nullptr, false);
    } else {
        if (pc == 0xFFFFFFFF) {
            std::uint32_t sp = 0, xpsr = 0;
            if (const char *error = PrcReadSpPcPsr(&pc, &sp, &xpsr))
                return error;
        }
        // A stop asked from the target's console was for the run that ended.
        semihosting_stop_request = false;
        execution_mode = 0;
        bool stepped = false;
        if (const char *error = step_off_breakpoint(pc, &stepped))
            return error;
        // Leaving the breakpoint was itself one instruction, so a requested step is complete. A
        // run still has to release the core below.
        if (stepped && step)
            return nullptr;
        if (const char *error = release_core(step, pc))
            return error;
    }
    last_exec_change = -1;
    const char *result = nullptr;
    if (wait)
        result = PrcWaitForHalt(nullptr);
    // Replaces the step request by a plain halt, so that C_STEP and C_MASKINTS do not stay set in
    // DHCSR after the step.
    if (step) {
        (void)MemWrite1Word(DHCSR, kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt);
        (void)MemCompleteReadWrite1(nullptr);
    }
    return result;
}

// Step off a breakpoint at the PC: take it out, step once, put it back.
const char *Processor_execution::step_off_breakpoint(std::uint32_t pc, bool *stepped)
{
    // hit_id counts from 1 and 0 means no hit, so table_ is indexed with hit_id - 1.
    if (hit_id <= 0 || hit_id > MAX_BRKWATCH)
        return nullptr;
    BRKWATCH &e = table_[hit_id - 1];
    if ((e.kind != kBwSoftware && e.kind != kBwHardware) || e.address != pc)
        return nullptr;
    // Cleared before the nested PrcStartExecution below. That call comes back into this method,
    // and the zero makes it return at once instead of recursing.
    hit_id = 0;
    const BW_TYPE kind = e.kind;
    const char *error = kind == kBwSoftware ? nullptr : PrcBWRemoveFPB(e.unit, e.address);
    // Out of the way while stepping: a planted BKPT at the PC would stop
    // the step before it moved.
    e.address = 0xFFFFFFFF;
    if (!error)
        error = PrcStartExecution(true, true, pc, true);
    const char *plant = nullptr;
    // Only a hardware breakpoint needs a comparator again, and it may get a different one, so the
    // unit is stored anew. A software one is planted from the table at the next start, once its
    // address is back.
    if (kind == kBwHardware) {
        int unit = 0;
        plant = PrcBWInsertFPB(pc, &unit);
        if (!plant)
            e.unit = unit;
    }
    // If no comparator could be had, the entry keeps the address 0xFFFFFFFF and its label tells
    // the user why.
    if (!plant)
        e.address = pc;
    else
        std::snprintf(e.label, sizeof e.label, "Failed to restore after step-off");
    if (error)
        return error;
    *stepped = true;
    return plant;
}

// Breakpoints planted and registers written back, then DHCSR lets the core
// run or step (halted first with the interrupt mask, so that it changes
// while the core stands).
const char *Processor_execution::release_core(bool step, std::uint32_t pc)
{
    // Done at the last moment before running, so that target memory holds the BKPT instructions
    // only when the core needs them.
    if (software_count_ > 0)
        if (const char *error = PBrkEnaDis(false))
            return error;
    if (const char *error = PUpdateRegsStart(false))
        return error;
    halted = true; // still, until DHCSR is written
    const bool mask = step ? mask_while_stepping : mask_while_running;
    // A step with interrupts masked gives 0xA05F000D for run (C_DEBUGEN, C_STEP, C_MASKINTS) and
    // 0xA05F000B for stand, which has C_HALT instead of C_STEP.
    const std::uint32_t run = kKey | Dhcsr::kCDebugEn | (step ? Dhcsr::kCStep : 0u) | (mask ? Dhcsr::kCMaskInts : 0u);
    const std::uint32_t stand = kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt | (run & Dhcsr::kCMaskInts);
    (void)PrcMemoryFlushCache(6);
    // DFSR bits are cleared by writing ones. Without this the reason of the previous stop would
    // mix with that of the next.
    const char *error = MemWrite1Word(DFSR, armdebug::Dfsr::kAll);
    if (!error)
        error = MemWrite1Word(DHCSR, stand);
    if (error) {
        WrapperFprintf(stderr, "Nc: %s processor - failed to write 0x%X to DHCSR - %s\n", step ? "step" : "start",
                       stand, error);
        return error;
    }
    if ((error = MemWrite1Word(DHCSR, run))) {
        WrapperFprintf(stderr, "Nc: %s processor - failed to rewrite DHCSR with 0x%X after 0x%X - %s\n",
                       step ? "step" : "start", run, stand, error);
        return error;
    }
    if ((error = MemCompleteReadWrite1(nullptr)))
        return error;
    // Changed only after the writes have completed, so a failed release still leaves the core
    // recorded as halted.
    state_known = false;
    halted = false;
    execution_mode = step ? 1 : 2;
    last_start_pc = pc;
    return nullptr;
}

// Saves the catch mask, arms what is to stop the core, requests the reset, waits for the halt if
// wanted and puts the catches back. A system reset resets the whole chip, the other kind the core
// only.
const char *Processor_execution::PrcResetProcessor(bool system, bool halt, std::uint32_t stall, int, char *text)
{
    (void)PUpdateRegsStart(true);
    post_reset_step = 0;
    // The reset may arm VC_CORERESET for its own halt; the user's catches
    // are what they were before it.
    const auto mask_before = static_cast<std::uint8_t>(catch_mask);
    std::uint32_t dhcsr = 0, demcr = 0;
    if (const char *error = MemRead1Word(DHCSR, &dhcsr, true, nullptr))
        return error;
    if (const char *error = MemRead1Word(DEMCR, &demcr, true, nullptr))
        return error;
    // S_SDE shows that secure debug is enabled on an ARMv8-M core. The flag is only ever raised
    // here, never cleared.
    if (system && IsArmV8M() && !secure_mode && (dhcsr & Dhcsr::kSSde))
        secure_mode = true;
    // A vector catch needs debug enabled when the reset happens, not after.
    if (halt && !(dhcsr & Dhcsr::kCDebugEn)) {
        if (const char *error = MemWrite1Word(DHCSR, kKey | Dhcsr::kCDebugEn))
            return error;
        dhcsr |= Dhcsr::kCDebugEn;
    }
    if (const char *error = arm_reset_catch(system, halt, stall, dhcsr, demcr))
        return error;
    const char *error = request_reset(system, stall);
    if (halt && !error)
        error = halt_after_reset(dhcsr, text);
    if (!error) {
        last_reset_kind = system ? 2 : 1;
        // Only a system reset that succeeded lifts the ban on core resets that request_reset
        // enforces.
        if (system)
            core_reset_unsafe = false;
    } else {
        last_reset_kind = 0;
    }
    // arm_reset_catch changes VC_CORERESET even without a halt, by clearing it. If the user had
    // that catch, bit 0 of the mask, it must be restored in that case too.
    if (halt || (mask_before & 1))
        restore_event_catch(mask_before);
    execution_mode = 3;
    return error;
}

// Puts the vector catches back to `mask`: the reset's own catch goes, the
// user's come back. With a stall address the RESET event is the stall
// watch's, so VC_CORERESET is cleared outright.
void Processor_execution::restore_event_catch(std::uint8_t mask)
{
    (void)PrcEventCatch(false, static_cast<std::uint8_t>(~mask));
    (void)PrcEventCatch(true, mask);
    if (!stall_address)
        return;
    std::uint32_t demcr = 0;
    if (MemRead1Word(DEMCR, &demcr, true, nullptr) || !(demcr & Demcr::kVcCoreReset))
        return;
    if (!MemWrite1Word(DEMCR, demcr & ~Demcr::kVcCoreReset))
        (void)MemCompleteReadWrite1(nullptr);
    (void)PrcEventCatch(true, 0); // the mask again from DEMCR
}

// What stops the core after the reset: the reset vector catch, a watch on the
// boot ROM's stall address, or nothing.
const char *Processor_execution::arm_reset_catch(bool system, bool halt, std::uint32_t stall, std::uint32_t dhcsr,
                                                 std::uint32_t demcr)
{
    const char *error = nullptr;
    // An existing stall watch is not retasked; such a reset falls through to the choice between
    // setting and clearing VC_CORERESET.
    if (system && stall && !stall_watch_id_) {
        int id = 0;
        if (!PrcBWRetaskWatchpoint(stall, &id, 0, kBwRead, "Data watch for bootloader stall\n", &error))
            return error;
        // The watch catches the reset instead of VC_CORERESET; the DWT only
        // watches with TRCENA set, which a first connect may not have done yet.
        if ((error = MemWrite1Word(DEMCR, (demcr & ~Demcr::kVcCoreReset) | Demcr::kTrcEna)))
            return error;
        const BRKWATCH &e = table_[id - 1];
        WrapperFprintf(stderr, "Nc: Retask %s %d at 0x%X %sto use for boot ROM stall\n", PrcBWKindText(e.kind), e.unit,
                       e.address, e.unit == 0 ? "(unused) " : "");
    } else if (halt) {
        if ((error = MemWrite1Word(DEMCR, demcr | Demcr::kVcCoreReset)))
            return error;
        (void)PrcUpdateStateFromDHCSR(dhcsr);
    } else if ((error = MemWrite1Word(DEMCR, demcr & ~Demcr::kVcCoreReset))) {
        return error;
    }
    // The catch must have reached the core before AIRCR is written, so the queued writes are
    // completed here.
    return MemCompleteReadWrite1(nullptr);
}

// The reset itself through AIRCR: a system reset with the probe's boot
// configuration applied around it, or a core reset where that is safe.
const char *Processor_execution::request_reset(bool system, std::uint32_t stall)
{
    const char *error = nullptr;
    bool boot_applied = false;
    std::uint32_t aircr = 0;
    if (system) {
        unsigned char boot = 0;
        // EmuWireBootConfigGet returns null on success. The configuration is applied only if there
        // is one, and boot_applied records that it has to be taken off again.
        if (!interface->EmuWireBootConfigGet(interface->probe_index, &boot))
            boot_applied = interface->EmuWireBootConfigApply(interface->probe_index, true, nullptr) == nullptr;
        aircr = Aircr::kVectKey | Aircr::kSysResetReq;
    } else if (core_reset_unsafe) {
        error = "Ep(41). Can't reset the core when system is vulnerable to core reset.";
    } else {
        aircr = Aircr::kVectKey | Aircr::kVectReset;
    }
    // A refused core reset skips the write but still passes the clean-up below. AIRCR acts on a
    // write only if it carries VECTKEY.
    if (!error) {
        error = MemWrite1Word(AIRCR, aircr);
        if (!error)
            error = MemCompleteReadWrite1(nullptr);
        // A system reset needs time before the next access: 1 ms normally, or with a stall address
        // stall_delay_ms, with 200 standing in for zero.
        if (system)
            Sleep(stall ? (stall_delay_ms ? stall_delay_ms : 200) : 1);
    }
    if (boot_applied)
        (void)interface->EmuWireBootConfigApply(interface->probe_index, false, nullptr);
    return error;
}

// Takes the DHCSR value read before the reset. For 0x00030009 it writes 0xA05F000B: the status
// half is replaced by the key, C_MASKINTS is kept and C_HALT added.
const char *Processor_execution::halt_after_reset(std::uint32_t dhcsr, char *text)
{
    // The status bits of DHCSR must not reach the key half of the write, and
    // C_HALT stays set: a clear one would release the core the catch halted.
    const char *error = MemWrite1Word(DHCSR, (dhcsr & 0xFFFF) | kKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt);
    if (!error)
        error = MemCompleteReadWrite1(nullptr);
    if (!error)
        error = PrcWaitForHalt(text);
    // With a stall address the wait has already named the stop; a second
    // look would find DFSR cleared and call it Unknown.
    if (!error && stop_text[0] == '\0') {
        bool continued = false;
        error = PrcStopReason(&continued, nullptr, text);
    }
    return error;
}

// For a reset that switched debug off. C_DEBUGEN comes first because the vector catches have no
// effect without it.
const char *Processor_execution::PrcPostResetHandling(bool debug_was_disabled, bool skip)
{
    if (skip || !debug_was_disabled)
        return nullptr;
    if (const char *error = MemWrite1Word(DHCSR, kKey | Dhcsr::kCDebugEn))
        return error;
    if (const char *error = MemCompleteReadWrite1(nullptr))
        return error;
    return PrcEventCatch(true, static_cast<std::uint8_t>(catch_mask));
}

const char *Processor_execution::PrcClearPendingInterrupts(bool complete)
{
    // One register covers 32 interrupts: ARMv6-M has a single one, and eight cover 256 lines
    // elsewhere.
    const unsigned words = IsArmV6M() ? 1 : 8;
    const char *error = nullptr;
    // The interrupts are disabled before their pending bits are cleared, so that none can be taken
    // between the two loops.
    for (unsigned i = 0; !error && i < words; ++i)
        error = MemWrite1Word(armdebug::Icer0::of(i), 0xFFFFFFFF);
    for (unsigned i = 0; !error && i < words; ++i)
        error = MemWrite1Word(armdebug::Icpr0::of(i), 0xFFFFFFFF);
    // Without complete the writes may still be queued, and the caller has to collect their result.
    if (complete && !error) {
        error = MemCompleteReadWrite1(nullptr);
        if (error)
            WrapperFprintf(stderr, "Nc: CMI_CPENDR programming failed - rc %s\n", error);
    }
    return error;
}

const char *Processor_execution::PrcMaskInterrupts(bool skip_state_query)
{
    const std::uint32_t one = 1;
    if (const char *error = PrcWriteRegs(0, core_reg::kCfbp, core_reg::kCfbp, &one, true))
        return error;
    std::uint32_t back = 0;
    if (const char *error = PrcReadRegs(0, core_reg::kCfbp, core_reg::kCfbp, &back, true))
        return error;
    if (!skip_state_query)
        if (const char *error = PrcGetExecutionState(nullptr, nullptr, true, false))
            return error;
    // PRIMASK is the low byte of this combined register. A value that did not stick gives only a
    // warning, not an error.
    if (halted && (back & 0xFF) != 1)
        WrapperFprintf(stderr, "Nc: PRIMASK setting (to turn interrupts off) failed - wrote 0x%X read 0x%X\n", 1u,
                       back & 0xFF);
    return nullptr;
}

// Clears breakpoints and catches, leaves the core as close_down_choice asks and then decides
// whether debug stays enabled. A second call returns at once, since connected_to_processor is
// dropped even after an error.
const char *Processor_execution::PrcCloseDown()
{
    if (!mem_ap_selected || !connected_to_processor)
        return nullptr;
    const char *error = nullptr;
    std::uint32_t dhcsr = 0;
    if (!MemRead1Word(DHCSR, &dhcsr, true, nullptr)) {
        // The mask keeps the control half without bits 2 and 3, C_STEP and C_MASKINTS: 0x0003000B
        // becomes 0x0003 plus the key. Otherwise the target could be left with its interrupts
        // masked.
        error = MemWrite1Word(DHCSR, kKey | (dhcsr & 0xFFF3));
        if (!error)
            error = MemCompleteReadWrite1(nullptr);
    }
    if (!error) {
        // Bit 17 is S_HALT. The state is taken from the value just read, so the clean-up calls and
        // the choice below start from the real one.
        halted = (dhcsr & (1u << 17)) != 0;
        state_known = true;
        (void)PBrkEnaDis(true);
        (void)PrcBWClearByID(0);
        (void)PrcEventCatch(false, 0xFF);
    }
    bool leave_running = false;
    if (!error) {
        // 1 halts the core, 2 lets it run, 3 resets the core and lets it run; other values leave
        // it halted or running as it was found.
        switch (close_down_choice) {
        case 1:
            error = PrcExecutionHalt(nullptr, nullptr, false);
            break;
        case 2:
            error = PrcStartExecution(false, false, 0xFFFFFFFF, false);
            leave_running = true;
            break;
        case 3:
            error = PrcResetProcessor(false, false, 0, -1, nullptr);
            if (!error)
                error = PrcStartExecution(false, false, 0xFFFFFFFF, false);
            leave_running = true;
            break;
        default:
            leave_running = !(dhcsr & (1u << 17));
            break;
        }
    }
    // Read again because the choice above may have halted, started or reset the core since the
    // first read.
    if (!error && !MemRead1Word(DHCSR, &dhcsr, true, nullptr)) {
        std::uint32_t value = kKey | (dhcsr & 0xFFF3);
        // Clearing bit 0, C_DEBUGEN, lets the target run without halting debug. A core that is to
        // stay halted must keep it, as C_HALT has no effect without it.
        if (leave_running)
            value &= ~1u;
        error = MemWrite1Word(DHCSR, value);
        if (!error)
            error = MemCompleteReadWrite1(nullptr);
    }
    if (error)
        WrapperFprintf(stderr, "Nc: error closing down debug session - %s\n", error);
    connected_to_processor = false;
    return error;
}
