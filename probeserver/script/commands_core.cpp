// The CM statements (Cortex-M debug registers, raw DP/AP access, halt, step,
// core registers, breakpoints, watchpoints, resets) and the Q statements
// (queued writes and the queue run).
#include <chrono>
#include <thread>
#include <vector>

#include "armdebug/debug_registers.h"
#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"

namespace quiver::script {
namespace {

using probe::ProbeResult;
namespace st = probe::status;

using armdebug::Aircr;
using armdebug::Dcrdr;
using armdebug::Dcrsr;
using armdebug::Demcr;
using armdebug::Dhcsr;

constexpr std::uint32_t kDhcsr = Dhcsr::kAddress;
constexpr std::uint32_t kDcrsr = Dcrsr::kAddress;
constexpr std::uint32_t kDcrdr = Dcrdr::kAddress;
constexpr std::uint32_t kDemcr = Demcr::kAddress;
constexpr std::uint32_t kAircr = Aircr::kAddress;
constexpr std::uint32_t kDwtCtrl = 0xE0001000;
constexpr std::uint32_t kDwtComp0 = 0xE0001020;
constexpr std::uint32_t kDwtMask0 = 0xE0001024;
constexpr std::uint32_t kDwtFunction0 = 0xE0001028;
constexpr std::uint32_t kDwtDevarch = 0xE0001FBC;

// DHCSR ignores a write whose upper half lacks the debug key, so each value below carries it. Each
// write also replaces all the control bits at once: a bit that is not named in the value is
// cleared.
constexpr std::uint32_t kDebugRun = Dhcsr::kDbgKey | Dhcsr::kCDebugEn;
constexpr std::uint32_t kDebugHalt = kDebugRun | Dhcsr::kCHalt;
constexpr std::uint32_t kDebugHaltMasked = kDebugHalt | Dhcsr::kCMaskInts;
constexpr std::uint32_t kDebugStepMasked = kDebugRun | Dhcsr::kCStep | Dhcsr::kCMaskInts;
// AIRCR has a key of its own, and a write without it is ignored.
constexpr std::uint32_t kVectReset = Aircr::kVectKey | Aircr::kVectReset;
constexpr std::uint32_t kVectClearActive = Aircr::kVectKey | Aircr::kVectClrActive;
constexpr std::uint32_t kSysResetReq = Aircr::kVectKey | Aircr::kSysResetReq;
constexpr std::uint32_t kRegReady = Dhcsr::kSRegRdy;
constexpr std::uint32_t kHalted = Dhcsr::kSHalt;
constexpr std::uint32_t kRegWrite = Dcrsr::kRegWnR;
constexpr std::uint32_t kVectorCatch = Demcr::kVcCoreReset;
constexpr std::uint32_t kTraceEnable = Demcr::kTrcEna;
// DEVARCH bit 20 says that the register is present, which cm_watch takes as the sign of the
// Armv8-M comparator layout.
constexpr std::uint32_t kDevarchV8Layout = 1u << 20;
constexpr std::uint32_t kStickyBits = armdebug::CtrlStat::kStickyErrors;
constexpr int kAttempts = 3;
// S_REGRDY comes within a few cycles; a register that never gets ready must
// not keep the server lock.
constexpr int kRegisterReadyPolls = 100;
// Register numbers 0 to 20, as DCRSR selects them. Number 19 lies inside the range but names no
// register.
constexpr std::uint32_t kRegisterCount = 21;
constexpr std::uint32_t kNoRegister = 19;
// Includes room for a terminating zero, so at most 1023 characters are printed.
constexpr std::size_t kBreakListLimit = 1024;
// Every read a queue can hold (8,192 entries, one always free).
constexpr std::size_t kQueueReadRoom = 8191;

// Callers pass the result to report_pending once the operands are read. A command that is not
// listed gets an empty string, so a new command needs its case here as well as in core_command.
const char *core_usage(Token command)
{
    switch (command) {
    case Token::CmInitApDp:
        return "Usage: CMINITAPDP {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmUninitApDp:
        return "Usage: CMUNINITAPDP {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmClearErrors:
        return "Usage: CMCLEARERRORS {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmReadDp:
        return "Usage: CMREADDP {[THIS] | [<ProbeIndex> <CoreIndex>]} <Register>\n";
    case Token::CmReadAp:
        return "Usage: CMREADAP {[THIS] | [<ProbeIndex> <CoreIndex>]} <Register>\n";
    case Token::CmWriteDp:
        return "Usage: CMWRITEDP {[THIS] | [<ProbeIndex> <CoreIndex>]} <Register> <Data>\n";
    case Token::CmWriteAp:
        return "Usage: CMWRITEAP {[THIS] | [<ProbeIndex> <CoreIndex>]} <Register> <Data>\n";
    case Token::CmHalt:
        return "Usage: CMHALT{[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmRun:
        return "Usage: CMRUN {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmStep:
        return "Usage: CMSTEP {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmReadReg:
        return "Usage: CMREADREG {[THIS] | [<ProbeIndex> <CoreIndex>]} <CMRegisterNum>\n";
    case Token::CmWriteReg:
        return "Usage: CMWRITEREG {[THIS] | [<ProbeIndex> <CoreIndex>]} <CMRegisterNum> <Value>\n";
    case Token::CmRegs:
        return "Usage: CMREGS {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmDebugStatus:
        return "Usage: CMDEBUGSTATUS {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmBreakList:
        return "Usage: CMBREAKLIST {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmBreakSet:
        return "Usage: CMBREAKSET {[THIS] | [<ProbeIndex> <CoreIndex>]} <Address>\n";
    case Token::CmBreakClear:
        return "Usage: CMBREAKCLEAR {[THIS] | [<ProbeIndex> <CoreIndex>]} <Address>\n";
    case Token::CmWatchList:
        return "Usage: CMWATCHLIST {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmWatchSet:
        return "Usage: CMWATCHSET {[THIS] | [<ProbeIndex> <CoreIndex>]} <DWTIndex> <Address> [<[RW]|R|W>]\n";
    case Token::CmWatchClear:
        return "Usage: CMWATCHCLEAR {[THIS] | [<ProbeIndex> <CoreIndex>]} <DWTIndex>\n";
    case Token::CmSysResetReq:
        return "Usage: CMSYSRESETREQ {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmVectResetReq:
    case Token::QCmVectResetReq:
        return "Usage: CMVECTRESETREQ {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmResetVectorCatchSet:
        return "Usage: CMRESETVECTORCATCHSET {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::CmResetVectorCatchClear:
        return "Usage: CMRESETVECTORCATCHCLEAR {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::QCmSysResetReq:
        return "Usage: QCMSYSRESETREQ {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    case Token::QPoke8:
        return "Usage: QPOKE8 {[THIS]] | [<ProbeIndex> <CoreIndex>]} <WordAddress> <Data>\n";
    case Token::QPoke16:
        return "Usage: QPOKE16 {[THIS]] | [<ProbeIndex> <CoreIndex>]} <WordAddress> <Data>\n";
    case Token::QPoke32:
        return "Usage: QPOKE32 {[THIS]] | [<ProbeIndex> <CoreIndex>]} <WordAddress> <Data>\n";
    case Token::QStartTransfers:
        return "Usage: QSTARTTRANSFERS {[THIS] | [<ProbeIndex> <CoreIndex>]} <NumReads>\n";
    case Token::QGetNumWrites:
        return "Usage: QGETNUMWRITES {[THIS] | [<ProbeIndex> <CoreIndex>]}\n";
    default:
        return "";
    }
}

bool register_supported(std::uint32_t number)
{
    // Accepts 0 to 18 and 20. Number 20 is the word that packs CONTROL, FAULTMASK, BASEPRI and
    // PRIMASK together.
    return number < kNoRegister || number == 20;
}

std::uint8_t dp_ap_request(std::uint32_t reg, bool ap, bool read)
{
    // The register is a word index, not a byte address: its two low bits become address bits 2 and
    // 3 of the request, bit 1 marks a read and bit 0 an AP access. Reading AP register 3 gives 12
    // + 2 + 1 = 0x0F. Higher bits of the index are dropped, so 5 selects the same register as 1.
    return static_cast<std::uint8_t>(((reg & 3) << 2) | (read ? 2 : 0) | (ap ? 1 : 0));
}

} // namespace

std::uint32_t ScriptProbeCommands::dp_core(std::uint32_t probe, std::uint32_t core)
{
    // With SWD the DP index is 0 whatever the core, since the cores are told apart by their AP.
    // With another protocol the core number goes through unchanged: core 2 gives 0 on SWD and 2
    // otherwise.
    std::uint32_t protocol = 0;
    (void)api_.wireProtocol(probe, protocol);
    return protocol == static_cast<std::uint32_t>(probes::WireProtocol::Swd) ? 0 : core;
}

ProbeResult ScriptProbeCommands::raw_read(std::uint32_t probe, std::uint32_t core, std::uint8_t request,
                                          std::uint32_t &value)
{
    // Makes up to three attempts and clears the sticky errors between them, because a DP with a
    // sticky error set refuses further AP accesses. The status returned is that of the last
    // transfer, never that of the clearing.
    ProbeResult status = st::kOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        status = api_.readDpAp(probe, dp_core(probe, core), request, value);
        // The last attempt returns before the clearing step, so its error flags stay set for the
        // caller to look at.
        if (status.ok() || attempt + 1 == kAttempts)
            return status;
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        // Flags that survive a successful clear would fail the next attempt too, so the loop ends
        // early. When clearErrors itself fails, the transfer is still tried again.
        if (api_.clearErrors(probe, core, before, after).ok() && (after & kStickyBits))
            return status;
    }
    return status;
}

ProbeResult ScriptProbeCommands::raw_write(std::uint32_t probe, std::uint32_t core, std::uint8_t request,
                                           std::uint32_t value)
{
    // Same retry scheme as raw_read. A write that reports an error is sent again, so the target
    // may see the same data more than once.
    ProbeResult status = st::kOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        status = api_.writeDpAp(probe, dp_core(probe, core), request, value);
        if (status.ok() || attempt + 1 == kAttempts)
            return status;
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        if (api_.clearErrors(probe, core, before, after).ok() && (after & kStickyBits))
            return status;
    }
    return status;
}

ProbeResult ScriptProbeCommands::read32(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                        std::uint32_t &value)
{
    return api_.read(probe, core, address, value, 32);
}

ProbeResult ScriptProbeCommands::write32(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                         std::uint32_t value)
{
    return api_.write(probe, core, address, value, 32);
}

bool ScriptProbeCommands::wait_register_ready(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // DCRSR starts a core register transfer and S_REGRDY tells when it is done; until then DCRDR
    // must not be read or reused. On false the error has already been reported or recorded, so
    // callers just return.
    for (int poll = 0; poll < kRegisterReadyPolls; ++poll) {
        std::uint32_t dhcsr = 0;
        const ProbeResult status = read32(probe, core, kDhcsr, dhcsr);
        if (!status.ok()) {
            in.report_status(status.status());
            return false;
        }
        if (dhcsr & kRegReady)
            return true;
    }
    in.print("Error: Core register transfer not ready after %d polls\n", kRegisterReadyPolls);
    // A timeout has no probe status of its own, so the last error is set by hand.
    in.set_last_error(st::kApNotReady);
    return false;
}

bool ScriptProbeCommands::read_pc(ScriptInterpreter &in, std::uint32_t &probe, std::uint32_t &core)
{
    // Consumes the probe and core operands, so it must run before any other operand of the line is
    // evaluated. On false the caller must stop.
    read_probe_core(in, probe, core);
    return index_ok(in, probe);
}

void ScriptProbeCommands::core_command(ScriptInterpreter &in, Token command)
{
    // The raw access, watchpoint and register commands read their own operands after the pair, so
    // they branch off before the common parsing below.
    if (command == Token::CmReadDp || command == Token::CmReadAp || command == Token::CmWriteDp ||
        command == Token::CmWriteAp) {
        cm_raw_access(in, command);
        return;
    }
    if (command == Token::CmWatchSet || command == Token::CmWatchClear || command == Token::CmWatchList) {
        std::uint32_t probe = 0;
        std::uint32_t core = 0;
        if (!read_pc(in, probe, core))
            return;
        cm_watch(in, command, probe, core);
        return;
    }
    if (command == Token::CmReadReg || command == Token::CmWriteReg) {
        std::uint32_t probe = 0;
        std::uint32_t core = 0;
        if (!read_pc(in, probe, core))
            return;
        cm_register(in, command, probe, core);
        return;
    }
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    // Commands with an address (and data) or a count after the pair.
    std::uint32_t first = 0;
    // The operands must be evaluated in the order they are written on the line, since each call
    // consumes tokens. For the QPOKE commands first is the address and second the data.
    std::uint32_t second = 0;
    switch (command) {
    case Token::CmBreakSet:
    case Token::CmBreakClear:
    case Token::QStartTransfers:
        first = in.eval_expression();
        break;
    case Token::QPoke8:
    case Token::QPoke16:
    case Token::QPoke32:
        first = in.eval_expression();
        second = in.eval_expression();
        break;
    default:
        break;
    }
    // Nothing has been sent to the probe up to here, so a line with a syntax error leaves the
    // target untouched.
    if (in.report_pending(core_usage(command)))
        return;
    // Shared by the cases below as the output of the API call and, in several of them, as the last
    // value the script can read.
    std::uint32_t value = 0;
    switch (command) {
    case Token::CmInitApDp:
        if (!succeeded(in, api_.cmInitApDp(probe, core, value)))
            return;
        in.print("APID = 0x%8.8X\n", value);
        in.set_last_value(value);
        return;
    case Token::CmUninitApDp:
        (void)succeeded(in, api_.cmUninitApDp(probe, core));
        return;
    case Token::CmClearErrors: {
        std::uint32_t before = 0;
        if (!succeeded(in, api_.clearErrors(probe, core, before, value)))
            return;
        in.print("StatusBefore = %8.8X, StatusAfter = %8.8X\n", before, value);
        in.set_last_value(value);
        return;
    }
    case Token::CmHalt:
        cm_halt(in, probe, core);
        return;
    // Leaves C_DEBUGEN set and clears C_HALT, C_STEP and C_MASKINTS, so the core runs with debug
    // still enabled and interrupts no longer masked.
    case Token::CmRun:
        (void)succeeded(in, write32(probe, core, kDhcsr, kDebugRun));
        return;
    case Token::CmStep:
        cm_step(in, probe, core);
        return;
    case Token::CmRegs:
        cm_regs(in, probe, core);
        return;
    case Token::CmDebugStatus:
        cm_debug_status(in, probe, core);
        return;
    case Token::CmBreakList: {
        std::string text;
        (void)api_.breakpointList(probe, core, text);
        if (text.size() > kBreakListLimit - 1)
            text.resize(kBreakListLimit - 1);
        in.print("%s\n", text.c_str());
        return;
    }
    case Token::CmBreakSet:
        (void)api_.setBreakpoint(probe, core, first, value);
        return;
    case Token::CmBreakClear:
        (void)api_.clearBreakpoint(probe, core, first);
        return;
    case Token::CmSysResetReq:
        cm_sys_reset(in, probe, core);
        return;
    case Token::CmVectResetReq:
        (void)succeeded(in, write32(probe, core, kAircr, kVectReset));
        return;
    // DEMCR also holds the other vector catch bits and the trace enable, so both catch commands
    // read it first and change just the reset catch bit.
    case Token::CmResetVectorCatchSet:
        if (!succeeded(in, read32(probe, core, kDemcr, value)))
            return;
        (void)write32(probe, core, kDemcr, value | kVectorCatch);
        return;
    case Token::CmResetVectorCatchClear:
        if (!succeeded(in, read32(probe, core, kDemcr, value)))
            return;
        (void)succeeded(in, write32(probe, core, kDemcr, value & ~kVectorCatch));
        return;
    // The Q forms only add the write to the queue; it goes out with the next queue run, in order
    // with the writes queued around it.
    case Token::QCmSysResetReq:
        (void)api_.queueMemoryWrite(probe, core, kAircr, kSysResetReq, 32);
        return;
    case Token::QCmVectResetReq:
        (void)succeeded(in, api_.queueMemoryWrite(probe, core, kAircr, kVectReset, 32));
        return;
    case Token::QPoke8:
    case Token::QPoke16:
    case Token::QPoke32: {
        const unsigned bits = command == Token::QPoke8 ? 8 : command == Token::QPoke16 ? 16 : 32;
        if (!succeeded(in, api_.queueMemoryWrite(probe, core, first, second, bits)))
            return;
        // Only a successful QPOKE sets the last value to 0; a failed one returns above and leaves
        // it alone.
        in.set_last_value(0);
        return;
    }
    case Token::QStartTransfers: {
        // Room for every read the queue can hold, whatever count was given.
        (void)first;
        std::vector<std::uint32_t> reads(kQueueReadRoom);
        if (!succeeded(in, api_.startTransfers(probe, core, reads, value)))
            return;
        // The script gets the number that startTransfers returned, which is how cm_regs below
        // learns how many words were read.
        in.set_last_value(value);
        return;
    }
    case Token::QGetNumWrites:
        if (!succeeded(in, api_.queuedWrites(probe, value)))
            return;
        in.set_last_value(value);
        return;
    default:
        // Reached by a command that was routed here but has no case above.
        in.report_status(kStatusUnsupported);
        return;
    }
}

void ScriptProbeCommands::cm_raw_access(ScriptInterpreter &in, Token command)
{
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    // CMWRITEDP checks for an error right after the pair, so a bad pair shows this shorter usage
    // text. The other three commands find it at the common check below.
    if (command == Token::CmWriteDp && in.report_pending("Usage: CMWRITEDP {[THIS] | [<ProbeIndex> <CoreIndex>]}\n")) {
        return;
    }
    const std::uint32_t reg = in.eval_expression();
    const bool write = command == Token::CmWriteDp || command == Token::CmWriteAp;
    // Evaluated for writes only: a read has no data operand, and asking for one would turn a
    // correct line into an error.
    const std::uint32_t data = write ? in.eval_expression() : 0;
    if (in.report_pending(core_usage(command)))
        return;
    const bool ap = command == Token::CmReadAp || command == Token::CmWriteAp;
    if (write) {
        (void)succeeded(in, raw_write(probe, core, dp_ap_request(reg, ap, false), data));
        return;
    }
    std::uint32_t value = 0;
    if (!succeeded(in, raw_read(probe, core, dp_ap_request(reg, ap, true), value)))
        return;
    // Set whether or not the value is printed, so a running script can use the result.
    in.set_last_value(value);
    // CMREADDP has one more condition than CMREADAP: it prints only while the print flag is off.
    const bool show = command == Token::CmReadDp ? idle(in) && !in.print_flag() : idle(in);
    if (show)
        in.print("%8.8X\n", value);
}

void ScriptProbeCommands::cm_halt(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // Halts the core only if it is running, then confirms it. A core that is already halted gets
    // no write at all, which keeps its other DHCSR control bits, such as C_MASKINTS, as they were.
    std::uint32_t dhcsr = 0;
    const ProbeResult status = read32(probe, core, kDhcsr, dhcsr);
    if (!status.ok()) {
        in.set_last_value(1);
        in.report_status(status.status());
        return;
    }
    if (dhcsr & kHalted) {
        in.set_last_value(1);
        return;
    }
    // The halt has to come before the AIRCR write below, because VECTCLRACTIVE may only be used
    // while the core is halted.
    if (!succeeded(in, write32(probe, core, kDhcsr, kDebugHalt)))
        return;
    // Clears the active exception state (reserved on Armv8-M); kept as the
    // command has always done it.
    if (!succeeded(in, write32(probe, core, kAircr, kVectClearActive)))
        return;
    // S_HALT is read once, without polling. If it is not set yet, the message is printed, but the
    // halt request stays in DHCSR.
    if (!succeeded(in, read32(probe, core, kDhcsr, dhcsr)))
        return;
    if (!(dhcsr & kHalted))
        in.print("Error: %s\n", "No Halt Confirmation");
}

void ScriptProbeCommands::cm_step(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // C_MASKINTS may only be changed while the core is halted, so the step takes three writes:
    // halt, mask while still halted, then release C_HALT with C_STEP set. With interrupts masked,
    // the single instruction is not replaced by the entry to a pending handler.
    if (!succeeded(in, write32(probe, core, kDhcsr, kDebugHalt)))
        return;
    if (!succeeded(in, write32(probe, core, kDhcsr, kDebugHaltMasked)))
        return;
    (void)write32(probe, core, kDhcsr, kDebugStepMasked);
    std::uint32_t sp = 0;
    std::uint32_t pc = 0;
    (void)write32(probe, core, kDcrsr, 13);
    // The SP transfer must be finished before register 15 is selected, as both use the same DCRDR.
    if (!wait_register_ready(in, probe, core))
        return;
    (void)read32(probe, core, kDcrdr, sp);
    (void)write32(probe, core, kDcrsr, 15);
    if (!wait_register_ready(in, probe, core))
        return;
    if (!succeeded(in, read32(probe, core, kDcrdr, pc)))
        return;
    // The plain halt value written after this line has no C_MASKINTS, so interrupts are unmasked
    // again once the step is over.
    in.print("PC = %8.8X, SP = %8.8X\n", pc, sp);
    (void)write32(probe, core, kDhcsr, kDebugHalt);
}

void ScriptProbeCommands::cm_register(ScriptInterpreter &in, Token command, std::uint32_t probe, std::uint32_t core)
{
    const std::uint32_t number = in.eval_expression();
    const std::uint32_t value = command == Token::CmWriteReg ? in.eval_expression() : 0;
    if (in.report_pending(core_usage(command)))
        return;
    // Checked before any register is written, so an unsupported number, such as 19 or 21, changes
    // nothing on the target.
    if (!register_supported(number)) {
        in.print("Error: %s\n", "Register index not supported.");
        return;
    }
    if (command == Token::CmWriteReg) {
        // The data must be in DCRDR first, because the write to DCRSR is what starts the transfer.
        // This path sends no halt, and core registers can only be transferred while the core is
        // halted, so the caller must have halted it.
        if (!succeeded(in, write32(probe, core, kDcrdr, value)))
            return;
        if (!succeeded(in, write32(probe, core, kDcrsr, number | kRegWrite)))
            return;
        (void)wait_register_ready(in, probe, core);
        return;
    }
    // The read path halts the core itself and leaves it halted afterwards.
    if (!succeeded(in, write32(probe, core, kDhcsr, kDebugHalt)))
        return;
    if (!succeeded(in, write32(probe, core, kDcrsr, number)))
        return;
    if (!wait_register_ready(in, probe, core))
        return;
    std::uint32_t data = 0;
    if (!succeeded(in, read32(probe, core, kDcrdr, data)))
        return;
    // The number is padded to two digits, so register 5 shows as R05. Registers above 12 are
    // printed by number too, unlike in CMREGS.
    in.print("R%2.2d = 0x%8.8X\n", static_cast<int>(number), data);
    in.set_last_value(data);
}

void ScriptProbeCommands::cm_regs(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // Reads all the registers in one queue run instead of several memory accesses for each. The
    // steps are: halt, point the AP's banked data registers at the debug registers, queue the
    // transfers, run them, print. SELECT goes back to bank 0 at the end, so that later accesses
    // reach CSW and TAR again.
    ProbeResult status = write32(probe, core, kDhcsr, kDebugHalt);
    if (!status.ok()) {
        in.print("Error: Could not read registers (0x%02X)\n", status.status());
        in.set_last_error(status.status());
        return;
    }
    probes::ProbeRecord *record = api_.manager().find(probe);
    const bool swd = record != nullptr && record->swd();
    // On SWD the core number selects the AP. Otherwise the core is reached through its own TAP,
    // and AP 0 is used there.
    const std::uint32_t ap = swd ? core : 0;
    std::uint32_t csw = 0;
    // The index is checked against the size of the core table before it is used, and a probe
    // without a record skips the lookup.
    if (record != nullptr && api::recordOf(*record, core) < api::kCoreRecords)
        csw = record->cores[api::recordOf(*record, core)].csw;
    // Zero means that no CSW is known for this core, so the server's base setting is used instead.
    if (csw == 0)
        csw = api_.serverCsw() & api::kCswBaseMask;
    const std::uint32_t bank0 = armdebug::Select::value(ap);
    const std::uint32_t bank1 = armdebug::Select::value(ap, 1);
    // SELECT the core's AP first, so that CSW and TAR go to it, then bank 1,
    // where BD0 to BD3 show DHCSR, DCRSR, DCRDR and DEMCR.
    status = raw_write(probe, core, armdebug::Select::kWrite, bank0);
    // The three low CSW bits hold the access size and are replaced by the word size; 0x23000050,
    // for example, becomes 0x23000052. The debug registers need word accesses.
    if (status.ok())
        status = raw_write(probe, core, armdebug::Csw::kWrite, (csw & ~7u) | armdebug::Csw::kSizeWord);
    // Each write depends on the one before it, so after a failure the rest are skipped and the
    // first error is the one reported.
    if (status.ok())
        status = raw_write(probe, core, armdebug::Tar::kWrite, kDhcsr);
    if (status.ok())
        status = raw_write(probe, core, armdebug::Select::kWrite, bank1);
    if (!succeeded(in, status))
        return;
    const std::uint32_t tap = dp_core(probe, core);
    // The queue starts with the bank-1 SELECT too, so the driver's own AP
    // selection never falls back to bank 0 in the middle of the run.
    status = api_.queueWrite(probe, tap, armdebug::Select::kWrite, bank1);
    // Queues three transfers per register: select it through DCRSR, read DHCSR for the ready bit,
    // then read DCRDR. DHCSR must be read before DCRDR so that it vouches for the data that
    // follows. With the SELECT in front this makes 1 + 21 * 3 = 64 entries.
    for (std::uint32_t n = 0; status.ok() && n < kRegisterCount; ++n) {
        status = api_.queueWrite(probe, tap, armdebug::Bd1::kWrite, n);
        if (status.ok())
            status = api_.queueRead(probe, tap, armdebug::Bd0::kRead);
        if (status.ok())
            status = api_.queueRead(probe, tap, armdebug::Bd2::kRead);
    }
    // Two reads per register, 42 words in all. Register n has its DHCSR at 2n and its data at 2n +
    // 1, so R3 is found in words 6 and 7.
    std::vector<std::uint32_t> words(2 * kRegisterCount);
    std::uint32_t count = 0;
    if (status.ok())
        status = api_.startTransfers(probe, core, words, count);
    // Whatever is still queued after a failure is cancelled, or it would go out with this thread's
    // next queue run.
    if (!succeeded(in, status)) {
        (void)api_.cancelTransfers(probe);
        return;
    }
    // The second condition keeps a short run from being read past its end: with 7 words returned,
    // R2 is the last one printed.
    for (std::uint32_t n = 0; n < kRegisterCount && 2 * n + 1 < count; ++n) {
        // Without S_REGRDY the data word was read before the transfer had finished, so the
        // register is left out instead of being shown with a wrong value.
        if (!(words[2 * n] & kRegReady))
            continue;
        const std::uint32_t value = words[2 * n + 1];
        if (n <= 12) {
            in.print("R%-3d: %8.8X\n", static_cast<int>(n), value);
        } else if (n <= 18) {
            // Indexed from 13, so number 16 picks the PSR line. Number 19 is fetched with the rest
            // to keep the indexing regular, but no branch prints it.
            static constexpr const char *kNames[] = {"SP  : %8.8X\n", "LR  : %8.8X\n", "PC  : %8.8X\n",
                                                     "PSR : %8.8X\n", "MSP : %8.8X\n", "PSP : %8.8X\n\n"};
            in.print(kNames[n - 13], value);
        } else if (n == 20) {
            in.print("CFBP: %8.8X\n\n", value);
        }
    }
    (void)succeeded(in, raw_write(probe, core, armdebug::Select::kWrite, bank0));
}

void ScriptProbeCommands::cm_debug_status(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // Takes one snapshot for all the lines. S_RESET_ST and S_RETIRE_ST are cleared by reading
    // DHCSR, so a second read could contradict the first, and the next command shows only what has
    // happened since.
    std::uint32_t dhcsr = 0;
    if (!succeeded(in, read32(probe, core, kDhcsr, dhcsr)))
        return;
    struct Bit {
        const char *format;
        int bit;
    };
    static constexpr Bit kBits[] = {
        {"C_DEBUGEN : %s\n", 0},   {"C_HALT : %s\n", 1},      {"C_STEP : %s\n", 2},       {"C_MASKINTS : %s\n", 3},
        {"C_SNAPSTALL : %s\n", 5}, {"S_REGRDY : %s\n", 16},   {"S_HALT : %s\n", 17},      {"S_SLEEP : %s\n", 18},
        {"S_LOCKUP : %s\n", 19},   {"S_RESET_ST : %s\n", 25}, {"S_RETIRE_ST : %s\n", 24},
    };
    // For 0x00030003 the lines for C_DEBUGEN, C_HALT, S_REGRDY and S_HALT say True and the others
    // False.
    for (const Bit &b : kBits)
        in.print(b.format, (dhcsr >> b.bit) & 1 ? "True" : "False");
}

void ScriptProbeCommands::cm_watch(ScriptInterpreter &in, Token command, std::uint32_t probe, std::uint32_t core)
{
    std::uint32_t comparator = 0;
    std::uint32_t address = 0;
    // Used when CMWATCHSET is given no access type.
    Token access = Token::ReadWriteWatch;
    if (command != Token::CmWatchList)
        comparator = in.eval_expression();
    if (command == Token::CmWatchSet) {
        address = in.eval_expression();
        const Token t = in.tokens().current();
        // The token is consumed only if it is an access type; any other token stays in place for
        // report_pending to judge.
        if (t == Token::ReadWatch || t == Token::WriteWatch || t == Token::ReadWriteWatch) {
            access = t;
            in.tokens().next_token();
        }
    }
    if (in.report_pending(core_usage(command)))
        return;
    std::uint32_t devarch = 0;
    // A failed read counts as the older layout, so the command goes on with MASK registers and the
    // older function codes.
    const bool v8 = read32(probe, core, kDwtDevarch, devarch).ok() && (devarch & kDevarchV8Layout);
    std::uint32_t demcr = 0;
    ProbeResult status = read32(probe, core, kDemcr, demcr);
    // The DWT registers are usable only with TRCENA set. It is written only when clear, with the
    // other DEMCR bits kept, and stays on afterwards, since a watchpoint would stop working
    // without it.
    if (status.ok() && !(demcr & kTraceEnable))
        status = write32(probe, core, kDemcr, demcr | kTraceEnable);
    if (!succeeded(in, status))
        return;
    std::uint32_t ctrl = 0;
    if (!succeeded(in, read32(probe, core, kDwtCtrl, ctrl)))
        return;
    // The top four bits of DWT_CTRL hold the number of comparators: 0x40000000 means 4.
    const std::uint32_t count = ctrl >> 28;
    if (command == Token::CmWatchList) {
        in.print("\nNumber of DWTs: %d\n", static_cast<int>(count));
        std::uint32_t value = 0;
        for (std::uint32_t n = 0; n < count; ++n) {
            (void)read32(probe, core, kDwtComp0 + 16 * n, value);
            in.print("DWT:%d  COMP: 0x%08X\n", static_cast<int>(n), value);
            // The Armv8-M layout has no MASK register, so it is neither shown here nor written
            // below.
            if (!v8) {
                (void)read32(probe, core, kDwtMask0 + 16 * n, value);
                in.print("       MASK: 0x%08X\n", value);
            }
            (void)read32(probe, core, kDwtFunction0 + 16 * n, value);
            in.print("       FUNC: 0x%08X\n\n", value);
        }
        return;
    }
    // A comparator the unit does not have would write into the next block.
    if (comparator >= count) {
        in.print("Error: DWT comparator %u not present (the unit has %u)\n", comparator, count);
        in.set_last_error(st::kInvalidApIndex);
        return;
    }
    // Comparators are 16 bytes apart: number 2 has COMP at 0xE0001040, MASK at 0xE0001044 and
    // FUNCTION at 0xE0001048.
    const std::uint32_t comp = kDwtComp0 + 16 * comparator;
    const std::uint32_t mask = kDwtMask0 + 16 * comparator;
    const std::uint32_t function = kDwtFunction0 + 16 * comparator;
    if (command == Token::CmWatchSet) {
        // The two layouts number the access types differently. Read, write and both are 5, 6 and 7
        // in the older one, but 6, 5 and 4 in Armv8-M, so the code for a read in one is the code
        // for a write in the other.
        std::uint32_t code = 0;
        if (access == Token::ReadWatch) {
            code = v8 ? 6 : 5;
        } else if (access == Token::WriteWatch) {
            code = v8 ? 5 : 6;
        } else {
            code = v8 ? 4 : 7;
        }
        // FUNCTION is written last because it arms the comparator; the address and mask must be in
        // place by then.
        status = write32(probe, core, comp, address);
        // A mask of 0 ignores no address bits, so a value left from an earlier use cannot widen
        // the match.
        if (status.ok() && !v8)
            status = write32(probe, core, mask, 0);
        // In Armv8-M the match type alone does not stop the core; 0x10 adds the action that raises
        // a debug event. A read and write watch thus becomes 0x14, against a plain 7 in the older
        // layout.
        if (status.ok())
            status = write32(probe, core, function, v8 ? code | 0x10 : code);
    } else {
        status = write32(probe, core, comp, 0);
        // FUNCTION 0 is what disables the comparator.
        if (status.ok())
            status = write32(probe, core, function, 0);
        if (status.ok() && !v8)
            status = write32(probe, core, mask, 0);
    }
    (void)succeeded(in, status);
}

void ScriptProbeCommands::cm_sys_reset(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    // Read before the reset, because the catch bit decides below whether the core is put back into
    // halt.
    std::uint32_t demcr = 0;
    (void)read32(probe, core, kDemcr, demcr);
    std::uint8_t pins = 0;
    // Set only if a boot pin setup could be fetched and applied, so that pins this command did not
    // drive are not released later.
    bool driven = false;
    if (api_.bootConfigGet(probe, pins).ok())
        driven = api_.bootConfigApply(probe, true, pins).ok();
    // The status is kept instead of being checked here, so the pins are released even when the
    // reset request fails.
    const ProbeResult status = write32(probe, core, kAircr, kSysResetReq);
    // Keeps the boot pins driven for 2 ms after the request, while the target comes out of reset
    // and samples them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (driven)
        (void)api_.bootConfigApply(probe, false, pins);
    if (!succeeded(in, status))
        return;
    // With the reset vector catch on, the core is meant to stop at its reset vector, so the halt
    // request is written again after the reset. Without the catch the core is left running.
    if (demcr & kVectorCatch)
        (void)succeeded(in, write32(probe, core, kDhcsr, kDebugHalt));
}

} // namespace quiver::script
