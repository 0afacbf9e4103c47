// The execution state of the core from DHCSR, the reasons of a stop from
// DFSR, and the polls that watch a running core.
#include "gdbserver/target/processor/processor_execution.h"

#include "gdbserver/common/output_routine.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace {

using armdebug::Dhcsr;
constexpr std::uint32_t kCDebugEn = Dhcsr::kCDebugEn, kSHalt = Dhcsr::kSHalt, kSSleep = Dhcsr::kSSleep,
                        kSLockup = Dhcsr::kSLockup, kSSde = Dhcsr::kSSde, kSRetire = Dhcsr::kSRetireSt,
                        kSReset = Dhcsr::kSResetSt;

// One DFSR reason: its bit, the word used in the stop text and the value that goes into stop_code.
// Breakpoint and EDBGRQ share code 2, so the code alone does not tell them apart.
struct Reason {
    std::uint32_t bit;
    const char *name;
    int code;
};
// The order is the priority: PrcStopReason takes the first entry whose bit is set, so DFSR 0x03 is
// a Breakpoint and not a Halt. PrcStopReason and PrcRomStallReport also compare against the
// literal indices, so reordering entries means changing both. The last entry has bit 0, matches
// nothing and serves as the fallback.
constexpr Reason kReasons[] = {{0x08, "VectorCatch", 1}, {0x02, "Breakpoint", 2}, {0x04, "Watchpoint", 3},
                               {0x10, "EDBGRQ", 2},      {0x01, "Halt", 5},       {0, "Unknown", 6}};
// Indexed by exception number 0 to 15; PrcVectorCatchStop handles higher numbers as IRQs before it
// gets here.
const char *const kVectorNames[] = {"Reset",  "RESET",  "NMI",     "HardF",  "MemMan", "BusF",    "UsageF", "Rsrv_7",
                                    "Rsrv_8", "Rsrv_9", "Rsrv_10", "SvCall", "DbgMon", "Rsrv_13", "PendSv", "SysTck"};

void real_sleep(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// First half of the debug entry monitor: it queues the DHCSR read, and debug_entry_complete
// evaluates the value once the transfer is done.
const char *debug_entry_queue(Mem_ap *, void *context, bool *pending)
{
    auto *c = static_cast<Processor_execution::DebugEntryContext *>(context);
    return c->processor->QueueEntryRead(pending);
}

const char *debug_entry_complete(Mem_ap *, void *context, bool *handled)
{
    auto *c = static_cast<Processor_execution::DebugEntryContext *>(context);
    // Another monitor has already dealt with this pass, so the DHCSR value is dropped. Because
    // done stays false, PrcPollExecution goes round again and reads a fresh state.
    if (*handled)
        return nullptr;
    // Ends the loop in PrcPollExecution, since the outputs of the caller are filled by the
    // evaluation that follows.
    c->done = true;
    *handled = true;
    return c->processor->EvaluateEntry();
}

} // namespace

void Processor_execution::Sleep(unsigned milliseconds) const
{
    (sleep_ ? sleep_ : real_sleep)(milliseconds);
}

Processor_execution::Processor_execution(Emu_if *emu, const Gdb_remote *config,
                                         std::unique_ptr<SemihostingSeam> semihoster)
    : Processor_memory(emu, config, std::move(semihoster))
{
    // Must be set before the monitor is registered, because the callbacks reach the processor
    // through this pointer alone. The context is a member, so the registered address is good for
    // as long as the object lives.
    entry_context_.processor = this;
    PrcRegisterDebugEntryMonitor();
    if (semihoster_)
        (void)semihoster_->SeamRegisterMailboxMonitor(this);
}

// Virtual calls made during the close-down resolve to this class or its bases, as derived parts
// are already destroyed. A destructor cannot return the error text, so it is dropped.
Processor_execution::~Processor_execution()
{
    (void)PrcCloseDown();
}

void Processor_execution::PrcRegisterDebugEntryMonitor()
{
    (void)work_monitor_->RegisterPoll("debug entry monitor", 10, debug_entry_queue, debug_entry_complete,
                                      &entry_context_);
}

const char *Processor_execution::QueueEntryRead(bool *pending)
{
    // The core may have run since the last poll and changed memory, so cached words are discarded
    // before the new state is fetched.
    word_cache_.WCInvalidate();
    // The destination is the context and not a local, because the value arrives after this
    // function has returned. A null result means a read is outstanding, and that is what pending
    // reports.
    const char *text = PrcQueueStateRead(&entry_context_.dhcsr, entry_context_.halted_out);
    *pending = text == nullptr;
    return text;
}

const char *Processor_execution::EvaluateEntry()
{
    return PrcEvaluateState(entry_context_.dhcsr, entry_context_.halted_out, entry_context_.text, false,
                            entry_context_.halt_if_locked);
}

// Common start of the direct query and the polled one. It only queues the read: the destination
// must stay alive and must not be used until the transfer completes. On failure the state becomes
// unknown, so the next good read that shows a halt counts as a new stop.
const char *Processor_execution::PrcQueueStateRead(std::uint32_t *destination, bool *halted_out)
{
    const char *text = MemRead1Word(DHCSR, destination, false, nullptr);
    if (text) {
        state_known = false;
        state_word = 1;
        // Comparing with the last reported change keeps a dead connection from being announced
        // again on each query.
        if (last_exec_change != kExecInError)
            PrcReportExecChange(kExecInError, execution_mode == 1);
        // Code 5 is a plain halt. If that was the last stop, the caller is told the core is halted
        // even though the read failed.
        if (stop_code == 5 && halted_out)
            *halted_out = true;
    }
    return text;
}

// Synchronous query: queue the DHCSR read, complete it, then evaluate. The value stays 0 until the
// completion, so evaluating earlier would describe a running core with debug disabled.
const char *Processor_execution::PrcGetExecutionState(bool *halted_out, char *text, bool quick, bool halt_if_locked)
{
    std::uint32_t dhcsr = 0;
    if (const char *error = PrcQueueStateRead(&dhcsr, halted_out))
        return error;
    if (const char *error = MemCompleteReadWrite1(nullptr))
        return error;
    return PrcEvaluateState(dhcsr, halted_out, text, quick, halt_if_locked);
}

// Runs the monitors until the debug entry monitor has evaluated the state, no monitor handled
// anything, a monitor failed or the access port is no longer selected. The callbacks receive just
// a context pointer, so the arguments travel through entry_context_ and must be stored before the
// first Poll.
const char *Processor_execution::PrcPollExecution(bool *halted_out, char *text, bool halt_if_locked)
{
    entry_context_.halted_out = halted_out;
    entry_context_.text = text;
    entry_context_.halt_if_locked = halt_if_locked;
    entry_context_.done = false;
    bool handled = true;
    while (mem_ap_selected && handled && !entry_context_.done) {
        // Counts passes since the last serviced semihosting request, which sets it to 12; after
        // twelve passes without another one it is back at 0.
        if (semihosting_countdown > 0)
            --semihosting_countdown;
        // Cleared on each pass, as debug_entry_complete skips its evaluation when it finds the
        // flag already set.
        handled = false;
        if (const char *error = work_monitor_->Poll(this, &handled))
            return error;
    }
    return nullptr;
}

// Decodes one DHCSR value into the state members. It overwrites state_word, so it has to run
// before PrcEvaluateState adds its flags.
const char *Processor_execution::PrcUpdateStateFromDHCSR(std::uint32_t dhcsr)
{
    if (IsArmV8M()) {
        const bool secure = (dhcsr & kSSde) != 0;
        if (secure != secure_mode)
            WrapperFprintf(stderr, "Nc: processor is in %ssecure mode\n", secure ? "" : "non-");
        secure_mode = secure;
    }
    // Debug was switched off, so it is enabled again and the event catches are set anew. DHCSR
    // ignores writes without the key in its upper half. The decoding below still uses the old
    // value, so debug_disabled ends up true and PrcPostResetHandling learns what happened.
    if (!(dhcsr & kCDebugEn)) {
        if (const char *text = MemWrite1Word(DHCSR, kDhcsrKey | Dhcsr::kCDebugEn))
            return text;
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
        if (const char *text = PrcEventCatch(true, static_cast<std::uint8_t>(catch_mask)))
            return text;
    }
    // A halt that follows an unknown state counts as new. PBrkEnaDis therefore runs on entry into
    // a stop and not on repeated queries of the same stop.
    const bool was_halted = state_known && halted;
    state_known = true;
    halted = (dhcsr & kSHalt) != 0;
    if (halted && !was_halted && software_count_ > 0)
        if (const char *text = PBrkEnaDis(true))
            return text;
    state_word = halted ? 2 : 0;
    in_reset = (dhcsr & kSReset) != 0;
    // S_RESET_ST is cleared by reading DHCSR, so a later read no longer shows this reset; the
    // latch keeps it.
    reset_seen_latch = reset_seen_latch || in_reset;
    sleeping = (dhcsr & kSSleep) != 0;
    locked_up = (dhcsr & kSLockup) != 0;
    debug_disabled = !(dhcsr & kCDebugEn);
    return nullptr;
}

// Turns a DHCSR value into flags, events, post-reset work and, unless quick, the stop reason. An
// error from the update is held in pending until lock-up and reset are known, so that the bus
// failure can be reported with the condition of the core.
const char *Processor_execution::PrcEvaluateState(std::uint32_t dhcsr, bool *halted_out, char *text, bool quick,
                                                  bool halt_if_locked)
{
    const char *pending = PrcUpdateStateFromDHCSR(dhcsr);
    if (halted_out)
        *halted_out = halted;
    std::uint32_t second = dhcsr;
    // The reset and retire bits are sticky and clear on read, so the first value covers the time
    // since the previous read. The second shows whether the reset is still active or instructions
    // are being retired now.
    if (in_reset || !halted) {
        if (const char *error = MemRead1Word(DHCSR, &second, true, nullptr)) {
            WrapperFprintf(stderr, "Nc: state - running or following reset request - re-read of state failed - rc %s\n",
                           error);
            // With the first value in both places, a reset that was seen also counts as still
            // active.
            second = dhcsr;
        }
    }
    // The event indexes kCauses in PrcReportBusFailure. An active reset (2) comes before lock-up
    // (1), and that before sleep (3); a stall (4) replaces whichever was found.
    int event = 0;
    const bool reset_seen = (dhcsr & kSReset) != 0;
    if (reset_seen) {
        // 0x400 records that a reset happened, 0x40 that the core is still held in it. A reset
        // that is already over sets 0x400 alone and raises no event.
        state_word |= 0x400;
        if (second & kSReset) {
            state_word |= 0x40;
            event = 2;
        }
    }
    if (locked_up) {
        state_word |= 0x20;
        if (!event)
            event = 1;
        // Requests a halt of a locked-up core. The members still describe the earlier read, so
        // halted stays false until a later DHCSR read shows the halt.
        if (!halted && halt_if_locked) {
            if (const char *error = MemWrite1Word(DHCSR, kDhcsrKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt))
                return error;
            const char *error = MemCompleteReadWrite1(nullptr);
            if (!pending)
                pending = error;
        }
    }
    if (pending)
        return PrcReportBusFailure(event, pending);
    // Neither read saw an instruction retire, which may be chance, so check_stalled samples
    // further before the core is called stalled. It may evaluate the state again in a nested call,
    // after which halted, sleeping and state_word are the newer ones.
    if (!halted && !(dhcsr & kSRetire) && !(second & kSRetire))
        if (const char *error = check_stalled(halted_out, text, quick, halt_if_locked))
            return PrcReportBusFailure(event, error);
    if (sleeping) {
        state_word |= 0x10;
        if (!event)
            event = 3;
    }
    if (state_word & 0x80)
        event = 4;
    if (event && exec_change_callback && event != last_exec_change)
        PrcReportExecChange(static_cast<EXEC_CHANGE>(event), execution_mode == 1);
    // The step is 0 with no reset pending, 1 after handling with the core running and 2 after
    // handling with it halted. A reset seen while running gives 1, which holds while reset is
    // still seen. The first evaluation without it either finds the core halted, repeats the
    // handling with skip set and goes to 2, or falls back to 0.
    if ((reset_seen && post_reset_step == 0) || (post_reset_step == 1 && halted)) {
        const bool skip = post_reset_step == 1 && halted;
        pending = PrcPostResetHandling(debug_disabled, skip);
        post_reset_step = halted ? 2 : 1;
        if (pending)
            return PrcReportBusFailure(event, pending);
    } else if (!reset_seen) {
        post_reset_step = 0;
    }
    // A quick query leaves the stop reason undetermined and text unwritten; the next full query
    // does that work.
    if (quick)
        return nullptr;
    return evaluate_stop(event, halted_out, text);
}

// A running core that retires nothing in two passes of eight reads is
// stalled; one that halted meanwhile is evaluated again.
const char *Processor_execution::check_stalled(bool *halted_out, char *text, bool quick, bool halt_if_locked)
{
    const char *pending = nullptr;
    bool ended = false;
    for (int pass = 0; pass < 2 && !ended; ++pass) {
        std::uint32_t value = 0;
        for (int i = 0; i < 8 && !ended; ++i) {
            // The retire bit is sticky, so one instruction between two reads is enough. A failed
            // read counts as no sign of progress.
            if (!MemRead1Word(DHCSR, &value, true, nullptr) && (value & kSRetire))
                ended = true;
        }
        // Just the last value of the pass is tested for a halt, so a halt during the first eight
        // reads is noticed at their end.
        if (!ended && (value & kSHalt)) {
            pending = PrcGetExecutionState(halted_out, text, quick, halt_if_locked);
            ended = true;
        }
    }
    if (!ended)
        state_word |= 0x80;
    return pending;
}

// The full evaluation: why a halted core stopped (or the target's console
// output of a running one), the byte order once, and the state text.
const char *Processor_execution::evaluate_stop(int event, bool *halted_out, char *text)
{
    // An empty stop_text marks a stop not yet analysed. This keeps later queries of the same stop
    // from reading DFSR again, whose bits the first analysis has already cleared.
    if (halted && stop_text[0] == '\0') {
        bool continued = false;
        const char *pending = PrcStopReason(&continued, halted_out, text);
        // A semihosting request was served and PrcSemihostingStop has already written the state
        // text, so nothing is left to report.
        if (continued)
            return pending;
        if (pending)
            return PrcReportBusFailure(event, pending);
    } else if (!halted && semihoster_ && semihoster_->SeamOutputWaiting(true)) {
        (void)semihoster_->SeamFlush();
    }
    // 0 means not yet known, 1 big-endian and 2 little-endian. After two failed reads it stays 0
    // and the next full evaluation tries again.
    if (endianness == 0) {
        std::uint32_t aircr = 0;
        const char *error = MemRead1Word(AIRCR, &aircr, true, nullptr);
        if (error)
            error = MemRead1Word(AIRCR, &aircr, true, nullptr);
        if (!error)
            endianness = (aircr & armdebug::Aircr::kEndianness) ? 1 : 2;
    }
    if (text)
        PrcExecutionStateText(text);
    return nullptr;
}

// Passes the error through unchanged so that callers can return the call directly. Event 0 has no
// condition worth naming and prints nothing.
const char *Processor_execution::PrcReportBusFailure(int event, const char *error)
{
    static const char *const kCauses[] = {"<unknown-state>", "locked-up", "in-reset",
                                          "sleeping",        "stalled",   "in-error"};
    if (event)
        WrapperFprintf(stderr, "Nc: failed to use debug bus when CPU is %s - %s\n",
                       event >= 1 && event <= 5 ? kCauses[event] : kCauses[0], error);
    return error;
}

void Processor_execution::append_stop(const char *format, ...)
{
    const std::size_t used = std::strlen(stop_text);
    // Once the buffer is full, further parts are dropped; a part that fits in part is cut by
    // vsnprintf, which keeps the terminator.
    if (used >= kStopTextSize - 1)
        return;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(stop_text + used, kStopTextSize - used, format, args);
    va_end(args);
}

void Processor_execution::PrcVectorCatchStop(std::uint32_t xpsr, std::uint32_t lr, std::uint32_t msp, std::uint32_t psp)
{
    vector_catch_pc = kUnknownPc;
    std::uint32_t demcr = 0;
    const bool demcr_ok = MemRead1Word(DEMCR, &demcr, true, nullptr) == nullptr;
    const unsigned exception = xpsr & 0x1FF;
    // On exception entry LR holds EXC_RETURN. A low digit of 0xD means the frame was pushed on the
    // process stack, otherwise the main stack is used.
    const std::uint32_t stack = (lr & 0xF) == 0xD ? psp : msp;
    if (exception >= 3 && exception <= 6 && demcr_ok) {
        std::uint32_t pc = 0;
        // The frame holds R0 to R3, R12, LR, PC and xPSR, so the PC is the seventh word, at offset
        // 24.
        if (!MemRead1Word(stack + 24, &pc, true, nullptr))
            vector_catch_pc = pc;
    }
    // External interrupts start at exception 16, so 35 prints as IRQ19. This branch also keeps the
    // index into kVectorNames within its 16 entries.
    if (exception > 15)
        append_stop(":IRQ%d", exception - 16);
    else
        append_stop(":%s", kVectorNames[exception]);
    if (vector_catch_pc != kUnknownPc)
        append_stop(" (PC was 0x%08X)", vector_catch_pc);
    else
        append_stop(" (PC unknown: stack=0x%08X)", stack);
}

// Has the semihoster serve the request at the BKPT and acts on its answer: 0 resumes, 1 ends the
// application, 2 stays on the BKPT, 3 or a negative value is an error. Above 3 the stop remains an
// ordinary breakpoint. The caller has already put "Breakpoint" into stop_text, so the cases that
// stop clear it first.
const char *Processor_execution::PrcSemihostingStop(std::uint32_t bkpt_address, bool *continued, bool *halted_out,
                                                    char *text)
{
    if (!semihoster_ || !semihoster_->SeamEnabled())
        return nullptr;
    char message[256] = {};
    const int action = semihoster_->SeamHandle(message, sizeof message);
    if (action > 3)
        return nullptr;
    const char *error = nullptr;
    switch (action) {
    case 0: {
        // Resume behind the BKPT with the registers as the request left them.
        std::uint32_t r[4] = {};
        error = PrcReadRegs(0, core_reg::kSp, core_reg::kXpsr, r, false);
        if (!error) {
            // The array runs SP, LR, PC, xPSR. BKPT is a 16-bit instruction, so a request at 0x100
            // resumes at 0x102.
            r[2] = bkpt_address + 2;
            error = PrcWriteRegs(0, core_reg::kSp, core_reg::kXpsr, r, execution_mode == 1);
        }
        // In step mode, execution_mode 1, passing the BKPT is the whole step, so the core is not
        // started and stays halted.
        if (!error && execution_mode != 1)
            error = PrcStartExecution(false, false, bkpt_address + 2, true);
        if (error) {
            stop_text[0] = '\0';
            append_stop("Failed to start after semihosting");
            stop_code = 9;
            return error;
        }
        if (execution_mode != 1) {
            halted = false;
            if (halted_out)
                *halted_out = false;
        }
        if (text)
            PrcExecutionStateText(text);
        semihosting_countdown = 12;
        *continued = true;
        return nullptr;
    }
    case 1:
        stop_text[0] = '\0';
        append_stop("Application exit");
        stop_code = 8;
        semihosting_countdown = 0;
        return nullptr;
    case 2:
        // The core stays on the BKPT; the request is made again when it resumes.
        error = PrcWriteRegs(0, core_reg::kPc, core_reg::kPc, &bkpt_address, true);
        stop_text[0] = '\0';
        append_stop("Halt");
        halted = true;
        if (halted_out)
            *halted_out = true;
        if (text)
            PrcExecutionStateText(text);
        // Reported as a plain halt with code 5 and not as a breakpoint; a step in progress is
        // given up.
        stop_code = 5;
        execution_mode = 0;
        return error;
    default: {
        // The PC moves behind the BKPT, so resuming does not repeat the failed request.
        const std::uint32_t next = bkpt_address + 2;
        error = PrcWriteRegs(0, core_reg::kPc, core_reg::kPc, &next, true);
        stop_text[0] = '\0';
        append_stop("Semihosting error: %s", message);
        stop_code = 9;
        return error;
    }
    }
}

const char *Processor_execution::PrcBreakpointStop(bool *found, bool *continued, bool *halted_out, char *text)
{
    *found = false;
    const std::uint32_t pc = regs_[core_reg::kPc];
    // The table is searched before semihosting, so a breakpoint set on a semihosting BKPT takes
    // precedence. Ids start at 1 and 0 means none, hence the id - 1 below.
    const int id = PrcBWLookupBreak(pc);
    if (id) {
        hit_id = id;
        *found = true;
        const BRKWATCH &e = table_[id - 1];
        // A label starting with "!" replaces the number: "!main" gives "Breakpoint main". A
        // temporary breakpoint 3 labelled "loop" gives "Breakpoint (Temp) #3 - loop".
        if (e.label[0] == '!') {
            append_stop(" %s", e.label + 1);
        } else {
            append_stop(" %s#%u", e.temporary ? "(Temp) " : "", static_cast<unsigned>(id));
            if (e.label[0])
                append_stop(" - %s", e.label);
        }
        return nullptr;
    }
    if (semihoster_ && semihoster_->SeamEnabled()) {
        semihoster_->SeamPreCharge();
        std::uint32_t word = 0;
        if (!MemRead1Word(pc & ~3u, &word, true, nullptr)) {
            // The read is word aligned, so for a PC of 0x102 the word at 0x100 is fetched and its
            // upper half is the instruction.
            const std::uint16_t half = static_cast<std::uint16_t>((pc & 2) ? word >> 16 : word);
            if (half == T2_BRK_SH) {
                halt_requested = false;
                return PrcSemihostingStop(pc, continued, halted_out, text);
            }
        }
    }
    append_stop(" (Unknown)");
    return nullptr;
}

// Returns true if the hit was the watch set for the Boot ROM stall; PrcStopReason then leaves out
// the secondary reasons.
bool Processor_execution::PrcWatchpointStop()
{
    int index = -1;
    std::uint32_t comp = 0;
    int kind = 0;
    if (PrcBWFindWatchHit(&index, &comp, &kind) || index < 0) {
        WrapperFprintf(stderr, "Nc: warning - watchpoint hit but none found set\n");
        return false;
    }
    hit_id = index + 1;
    const BRKWATCH &e = table_[index];
    const bool labelled = e.label[0] != '\0';
    if (labelled && e.label[0] == '!') {
        append_stop(" %s", e.label + 1);
    } else {
        append_stop(" %s#%u", e.temporary ? "(Temp) " : "", static_cast<unsigned>(hit_id));
    }
    append_stop(" - %s at 0x%X", PrcBWKindText(e.kind), e.address);
    if (labelled && e.label[0] != '!')
        append_stop(" %s", e.label);
    if (hit_id == stall_watch_id_) {
        if (stall_address == e.address) {
            WrapperFprintf(stderr, "Nc: Boot ROM stalled accessing address 0x%X (restoring watchpoint %d)\n", e.address,
                           hit_id);
            (void)PrcBWRestoreRetaskedWatch(hit_id);
        } else {
            WrapperFprintf(stderr, "Nc: Boot ROM stalled accessing address 0x%X but expected stall at 0x%X\n",
                           e.address, stall_address);
        }
        return true;
    }
    return false;
}

// Does nothing unless a stall watch is set. Otherwise it logs whether the watched address caused
// this stop and then restores the watch, whatever the reason was. The reason is an index into
// kReasons, not a stop code.
void Processor_execution::PrcRomStallReport(int reason)
{
    if (!stall_watch_id_)
        return;
    const BRKWATCH &e = table_[stall_watch_id_ - 1];
    const char *kind = e.kind == kBwWrite    ? "write"
                       : e.kind == kBwRead   ? "read"
                       : e.kind == kBwAccess ? "read/write"
                                             : "no type";
    const char *name = reason >= 0 && reason <= 5 ? kReasons[reason].name : "<rubbish>";
    if (reason == 0 || reason == 4) {
        WrapperFprintf(stderr,
                       "Wc: rst - Boot ROM stall address was not accessed (but we entered debug on %s anyway)\n", name);
    } else if (reason == 2) {
        std::uint32_t demcr = 0;
        (void)MemRead1Word(DEMCR, &demcr, true, nullptr);
        WrapperFprintf(stderr, "Wc: Boot ROM stalled - at %s watch #%d address 0x%X\n", kind, e.unit, e.address);
        // Bit 0 is the reset vector catch. The core has already been stopped by the watch, so the
        // catch is disarmed and the other bits are kept. If the read fails, demcr stays 0 and
        // nothing is written.
        if (demcr & 1) {
            (void)MemWrite1Word(DEMCR, demcr & ~1u);
            (void)MemCompleteReadWrite1(nullptr);
        }
    } else {
        WrapperFprintf(
            stderr,
            "Wc: Boot ROM stall address was not accessed (entry caused by %s - not a Watchpoint) - %s watch #%d "
            "address 0x%X\n",
            name, kind, e.unit, e.address);
    }
    (void)PrcBWRestoreRetaskedWatch(stall_watch_id_);
}

const char *Processor_execution::PrcStopReason(bool *continued, bool *halted_out, char *text)
{
    *continued = false;
    hit_id = 0;
    stop_text[0] = '\0';
    std::uint32_t r[6] = {};
    // Fills r with SP, LR, PC, xPSR, MSP and PSP in that order. Without registers the reason is
    // still named, but the breakpoint, watchpoint and vector details are skipped.
    const bool regs_ok = PrcReadRegs(0, core_reg::kSp, core_reg::kPsp, r, true) == nullptr;
    if (!regs_ok)
        append_stop("<cannot read registers>");
    std::uint32_t dfsr = 0;
    if (!MemRead1Word(DFSR, &dfsr, true, nullptr)) {
        // DFSR bits are cleared by writing ones, so writing the value back clears exactly those
        // seen here and they cannot be taken for the cause of the next stop.
        if (const char *error = MemWrite1Word(DFSR, dfsr))
            return error;
        if (const char *error = MemCompleteReadWrite1(nullptr))
            return error;
    }
    // After a requested halt the other causes are ignored: 0x03 becomes 0x01 and reads "Halt".
    if (halt_requested)
        dfsr &= 0x01;
    int primary = 5;
    for (int i = 0; i < 5; ++i)
        if (dfsr & kReasons[i].bit) {
            primary = i;
            break;
        }
    // What remains are the secondary reasons. With 0x0A the primary is VectorCatch and 0x02 is
    // left, so the text ends in " (Breakpoint)".
    dfsr &= ~kReasons[primary].bit;
    const char *error = nullptr;
    if (primary == 4 && execution_mode == 1) {
        append_stop("Step");
        stop_code = 7;
    } else {
        // A halt bit beside another reason adds nothing, so 0x03 reads "Breakpoint" and not
        // "Breakpoint (Halt)".
        dfsr &= ~0x01u;
        append_stop("%s", kReasons[primary].name);
        stop_code = kReasons[primary].code;
        if (primary == 0 && regs_ok) {
            PrcVectorCatchStop(r[3], r[1], r[4], r[5]);
        } else if (primary == 1 && regs_ok) {
            bool found = false;
            error = PrcBreakpointStop(&found, continued, halted_out, text);
            if (found || *continued)
                dfsr = 0;
            // The request was served, so the stop is over and neither the stall report nor the
            // list of reasons applies.
            if (*continued)
                return error;
        } else if (primary == 2 && regs_ok) {
            if (PrcWatchpointStop())
                dfsr = 0;
        }
    }
    PrcRomStallReport(primary);
    bool first = true;
    for (int i = 0; i < 5; ++i) {
        if (!(dfsr & kReasons[i].bit))
            continue;
        append_stop("%s%s", first ? " (" : ",", kReasons[i].name);
        first = false;
    }
    if (!first)
        append_stop(")");
    halt_requested = false;
    if (semihoster_ && semihoster_->SeamOutputWaiting(false))
        (void)semihoster_->SeamFlush();
    return error;
}

void Processor_execution::PrcExecutionStateText(char *text)
{
    char out[256];
    std::snprintf(out, sizeof out, "%s", !state_known ? "Unknown: " : halted ? "Stopped: " : "Running: ");
    if (state_word & 0x20)
        std::strncat(out, "Locked-up, ", sizeof out - std::strlen(out) - 1);
    if (state_word & 0x80)
        std::strncat(out, "Stalled, ", sizeof out - std::strlen(out) - 1);
    if (state_word & 0x10)
        std::strncat(out, "Sleeping, ", sizeof out - std::strlen(out) - 1);
    if (state_word & 0x40)
        std::strncat(out, "In-reset, ", sizeof out - std::strlen(out) - 1);
    // The prefix and the flags all end in two separator characters, which are cut here: "Running:
    // Sleeping, " becomes "Running: Sleeping" and a bare "Stopped: " becomes "Stopped".
    out[std::strlen(out) - 2] = '\0';
    // The upper byte holds what the core was before, while the lower byte describes it now.
    if (state_word & 0xFF00) {
        std::strncat(out, " (Was ", sizeof out - std::strlen(out) - 1);
        if (state_word & 0x1000)
            std::strncat(out, "Power-on-Reset, ", sizeof out - std::strlen(out) - 1);
        else if (state_word & 0x400)
            std::strncat(out, "Reset, ", sizeof out - std::strlen(out) - 1);
        if (state_word & 0x200)
            std::strncat(out, "Locked-up, ", sizeof out - std::strlen(out) - 1);
        if (state_word & 0x800)
            std::strncat(out, "Stalled, ", sizeof out - std::strlen(out) - 1);
        if (state_word & 0x100)
            std::strncat(out, "Sleeping, ", sizeof out - std::strlen(out) - 1);
        if (state_word & 0x8000)
            std::strncat(out, "Running, ", sizeof out - std::strlen(out) - 1);
        char *comma = std::strrchr(out, ',');
        if (comma)
            comma[0] = ')';
        if (state_word & 0x400) {
            char cause[128] = {};
            PrcStateGetResetCause(cause, false);
            if (cause[0]) {
                const std::size_t used = std::strlen(out);
                std::snprintf(out + used, sizeof out - used, " [Reset from %s]", cause);
            }
        }
    }
    // Cuts the text to 127 characters plus the terminator, the 128 that callers must provide.
    const std::size_t n = std::strlen(out) < 127 ? std::strlen(out) : 127;
    std::memcpy(text, out, n);
    text[n] = '\0';
}

std::uint32_t Processor_execution::history_bits(bool with_running) const
{
    // Moves the current sleep, lock-up and reset flags up four bits into their history places:
    // 0x60 becomes 0x600, shown as "(Was Reset, Locked-up)". An earlier 0x400 is kept, while the
    // stall flag 0x80 lies outside the mask and is not carried over.
    return (state_word & 0x400) | ((state_word & 0x70) << 4 & 0x700) | (with_running ? 0x8000 : 0);
}
