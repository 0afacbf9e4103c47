// Starting, stepping, stopping and restarting the target: c, s, vCont, R,
// vRun and the interrupt byte.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <chrono>
#include <cstring>

namespace {

constexpr unsigned kNoAddress = 0xFFFFFFFFu;
constexpr unsigned kPc = 15;
// Further steps of a range step before GDB is told it stopped anyway.
constexpr int kRangeSteps = 20;

uint64_t now_ms()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// A single step, or steps through [rangeStart, rangeEnd) until the PC leaves
// it or comes back to its start. False with the error text on failure.
bool Gdb_sp_rem::execStep(char letter, uint64_t rangeStart, unsigned rangeEnd)
{
    if (const char *error = chipSupp->startExecution(true, false, kNoAddress, false)) {
        errorText = error;
        return false;
    }
    const auto start = static_cast<uint32_t>(rangeStart);
    if (letter != 'r' || start == rangeEnd)
        return true;
    for (int round = 0; round < kRangeSteps; ++round) {
        if (const char *error = chipSupp->queryState(nullptr, nullptr, true, false)) {
            errorText = error;
            return false;
        }
        if (chipSupp->executionRecord().stopCode != 7)
            return true; // the step ended some other way: a breakpoint, a fault
        uint32_t pc = 0;
        if (const char *error = chipSupp->readCoreRegisters(kPc, 1, &pc)) {
            errorText = error;
            return false;
        }
        if (pc < start || pc >= rangeEnd || pc == start)
            return true;
        if (const char *error = chipSupp->startExecution(true, false, pc, true)) {
            errorText = error;
            return false;
        }
    }
    return true;
}

bool Gdb_sp_rem::MsgExec_csR(char letter, unsigned addr, uint64_t value, unsigned count, void *)
{
    if (!chipSupp)
        return MsgNotServed();
    const bool attach = chipSupp->attachMode();

    // 1. A new PC.
    const char *remembered = nullptr;
    if (addr != kNoAddress && (letter == 'c' || letter == 's' || letter == 'r')) {
        if (execution.fakeStopActive) {
            remembered = gdb_errors::PC_IN_FAKE_STOP;
        } else if (!attach && !chipSupp->isHalted()) {
            remembered = "Ep(08). Cannot access core regs when target running.";
        } else {
            remembered = chipSupp->writeCoreRegister(kPc, addr);
        }
    }
    // 2.
    execution.hasRunSinceConnect = true;

    // 3. Restart.
    if (letter == 'R') {
        if (!attach && !execution.resetDone) {
            if (const char *error = ResetRun())
                logAt(logging.target, "Ed:11: Target error from Reset: %s\n", error);
            execution.resetDone = true;
        }
        execution.targetKilled = false;
        execution.endReported = false;
        return true;
    }
    // 4. vRun: the restart itself follows as R.
    if (letter == 'u') {
        execution.targetKilled = false;
        execution.endReported = false;
        return MsgFormatMsgPart(CP_TEXT, 0, "");
    }
    // 5. vCont;t: stop the running target; the poll reports the stop.
    if (letter == 't') {
        if (chipSupp->isHalted()) {
            chipSupp->setStopRequest(true, now_ms());
            logAt(logging.commands, "Lg: ThreadStopReply: %.*s (already)\n", 3, "$OK");
            MsgSendBack("OK", false);
            return true;
        }
        const uint64_t when = now_ms();
        if (const char *error = chipSupp->haltExecution()) {
            logAt(logging.target, "Ed:19: Could not stop execution from running: %s\n", error);
            MsgSendBack(StopSignal('S', "06") + 1, false);
            return true;
        }
        chipSupp->setStopRequest(true, when);
        polls.awaitingHalt = 0;
        logAt(logging.commands, "Lg: ThreadStopReply: %.*s\n", 3, "$OK");
        MsgSendBack("OK", false);
        return true;
    }
    // 6.
    execution.resetDone = false;
    (void)chipSupp->unloadFlashDrivers();

    bool failed = false;
    if (letter == 's' || letter == 'S' || letter == 'r') {
        // 7. Step.
        if (remembered) {
            errorText = remembered;
            failed = true;
        } else if (attach && !chipSupp->isHalted()) {
            return refuseWhileRunning();
        } else if (execution.fakeStopActive || attach) {
            if (const char *error = chipSupp->haltExecution()) {
                errorText = error;
                failed = true;
            }
        } else {
            failed = !execStep(letter, value, count);
        }
    } else {
        // 8. Continue.
        load.firstPcWrite = false;
        if (execution.fakeStopActive) {
            failed = remembered != nullptr;
        } else if (chipSupp->isHalted()) {
            if (!remembered)
                remembered = chipSupp->startExecution(false, false, kNoAddress, false);
            failed = remembered != nullptr;
            if (!failed)
                chipSupp->setStopRequest(false, 0);
        } else if (attach) {
            failed = remembered != nullptr;
        } else {
            return refuseWhileRunning();
        }
        if (failed)
            errorText = remembered;
    }

    if (failed) {
        // 9.
        logAt(logging.target, "Ed:10: Could not start execution from stop: %s\n", errorText);
        MsgSendBack(StopSignal('S', "06") + 1, false);
        errorText = nullptr;
    } else {
        // 10.
        if (nonStop.mode)
            MsgSendBack("OK", false);
        execution.stopOwed = true;
        polls.step = 0;
    }
    // 11.
    if (execution.fakeStopActive) {
        execution.stopOwed = true;
        execution.fakeStopActive = false;
    }
    return true;
}

// A start refused because the core runs. These packets are acknowledged
// only, so GDB is told with E22 rather than left waiting.
bool Gdb_sp_rem::refuseWhileRunning()
{
    MsgSendBack("E22", false);
    errorText = gdb_errors::ILLEGAL_WHILE_RUNNING;
    return false;
}

void Gdb_sp_rem::MsgHalt_3(char)
{
    if (!chipSupp)
        return;
    const uint64_t when = now_ms();
    if (execution.fakeStopEnabled) {
        if (!execution.stopOwed)
            return;
        // The target keeps running; GDB believes it stopped.
        execution.fakeStopActive = true;
        execution.stopOwed = false;
        if (logging.target) {
            reply_.end = reply_.buffer.get();
            MsgFormatMsgPart(CP_CONSOLE, 1, "Faked-stop. Use cont to continue, stepi to stop.\n");
            MsgSendBack(nullptr, false);
        }
        MsgSendBack(StopSignal('S', "01") + 1, false);
        return;
    }
    chipSupp->setStopRequest(true, when);
    polls.awaitingHalt = 0;
    // A halt that fails shows in the poll: the request stays pending until
    // the target counts as lost.
    (void)chipSupp->haltExecution();
}

const char *Gdb_sp_rem::ResetRun()
{
    if (!chipSupp)
        return kNoExecutionControl;
    const char *last = nullptr;
    (void)chipSupp->unloadFlashDrivers();
    chipSupp->resetSemihosting();
    chipSupp->forgetLastStart();
    if (!chipSupp->isHalted())
        if (const char *error = chipSupp->haltExecution())
            last = error;
    rtosDropScheduler();
    threads.current = 1;
    // Without a download this session the image in flash is the one to restart.
    if (const char *error = chipSupp->startLoadedImage(load.kind != 2, true, load.lowestWritten))
        last = error;
    uint32_t pc = 0, sp = 0, xpsr = 0;
    if (const char *error = chipSupp->readSpPcPsr(&pc, &sp, &xpsr)) {
        last = error;
    } else {
        if (load.kind == 2 && load.entryPoint != 0xFFFFFFFF)
            pc = load.entryPoint;
        if (const char *error = chipSupp->writeSpLrPcPsr(pc, sp, xpsr))
            last = error;
    }
    return last;
}
