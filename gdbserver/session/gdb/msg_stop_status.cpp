// Stop replies and the handlers that report or end the target's state
// without running it: ?, k, vKill, D, !, vStopped, QNonStop and vAttach.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>

namespace {

constexpr const char *NON_STOP_VALUE = "Et:88: Either '0' or '1' expected in GDB request.\n";
constexpr uint32_t ALL_PROCESSES = 0xFFFFFFFFu;

// "<nn>:<value>;" with the value as its four bytes in target order.
void appendRegister(char *out, std::size_t size, unsigned number, uint32_t value)
{
    const std::size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, "%02x:%02x%02x%02x%02x;", number, value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, value >> 24);
}

} // namespace

bool Gdb_sp_rem::registersMeaningful()
{
    return (execution.hasRunSinceConnect && load.entryPoint != 0xFFFFFFFFu) || chipSupp->attachMode();
}

bool Gdb_sp_rem::MsgExec_(char, unsigned, uint64_t, unsigned, void *)
{
    // In non-stop mode `?` starts the stop reports afresh: none is left over.
    if (nonStop.mode)
        nonStop.notifications.Clear();
    // StopSignal fills stopText, which the reply below sends.
    // GDB never sees W00 while its own link is down; it matters when the
    // probe or the target has gone.
    const bool lost = commsDown || chipSupp->targetCommsLost();
    if (lost || execution.targetKilled) {
        // Non-stop GDB hears of the end once; after that no process is
        // attached, and with none `?` answers OK.
        if (nonStop.mode && execution.endReported)
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        (void)(lost ? StopSignal('W', "00") : StopSignal('X', "09"));
        execution.endReported = true;
    } else if (nonStop.mode && !chipSupp->isHalted() && !chipSupp->attachMode()) {
        execution.endReported = false;
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    } else {
        execution.endReported = false;
        (void)StopSignal('S', "05");
    }
    return MsgFormatMsgPart(CP_TEXT, 0, stopText + 1);
}

bool Gdb_sp_rem::MsgKillConn_k(char letter, unsigned, uint64_t value, unsigned, void *)
{
    switch (letter) {
    case 'k': // acknowledged only
        execution.targetKilled = true;
        execution.endReported = false;
        return true;
    case 'K': { // vKill
        const auto pid = static_cast<uint32_t>(value);
        if (pid != 0 && pid != 1 && pid != ALL_PROCESSES)
            printErr("Na: nonstop - GDB killing (vKill) non-existent PID 0x%X (killing anyway)\n", pid);
        execution.targetKilled = true;
        execution.endReported = false;
        if (nonStop.mode) {
            nonStop.mode = false;
            nonStop.backAfterExit = true;
        }
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
    default: // 'D'
        if (const char *text = chipSupp->disconnect())
            printErr("Nc: detach - %s\n", text);
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
}

bool Gdb_sp_rem::MsgExtended_(char, unsigned, uint64_t, unsigned, void *)
{
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgStopped_S(char, unsigned, uint64_t, unsigned, void *)
{
    chipSupp->setStopRequest(false, 0);
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgNonStop(char, unsigned, uint64_t, unsigned count, void *)
{
    if (count > 1) {
        nonStop.mode = false;
        return MsgFormatMsgPart(CP_ERROR, 0, NON_STOP_VALUE), true;
    }
    nonStop.mode = count == 1;
    // GDB's own choice: no exit report switches the mode back after it.
    nonStop.backAfterExit = false;
    if (nonStop.mode && !chipSupp->rtosGivenOnCommandLine())
        chipSupp->setRtosAwareness(false);
    printErr("Na: GDB nonstop mode %sabled%s\n", nonStop.mode ? "en" : "dis",
             nonStop.mode ? "" : " (using allstop mode)");
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgAttach_A(char, unsigned, uint64_t value, unsigned, void *)
{
    // GDB attaches again after a non-stop kill without asking for the exit
    // report that would have brought non-stop mode back.
    if (nonStop.backAfterExit) {
        nonStop.mode = true;
        nonStop.backAfterExit = false;
    }
    if (nonStop.mode) {
        threads.current = value;
        attachedAgain();
        // GDB stops the attached thread (vCont;t) and waits to hear it stop.
        execution.stopOwed = true;
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
    execution.stopOwed = false;
    if (!chipSupp->isHalted()) {
        if (const char *text = chipSupp->haltExecution())
            return MsgFormatMsgPart(CP_ERROR, 0, text), true;
    }
    // The stop names the running thread; the registers sent with it are those
    // of the thread GDB had selected when that is another RTOS task.
    const uint64_t selected = threads.current;
    (void)StopSignal('S', "05"); // fills stopText, copied below
    const uint64_t stopped = threads.current;
    threads.current = selected;
    uint32_t tcb = 0;
    const char *contextError = nullptr;
    const bool fromThread = threadSelectedForRegisters(&tcb, &contextError);
    uint32_t context[4] = {}; // SP, LR, PC, xPSR
    if (fromThread)
        contextError = rtosInUse()->GetRegisterContext(tcb, 0, 13, 16, context);
    threads.current = stopped;
    // A selected task without a context has no registers to send, and the
    // core's would be another task's.
    if (contextError)
        return MsgFormatMsgPart(CP_ERROR, 0, contextError), false;
    char reply[sizeof stopText + 64];
    std::snprintf(reply, sizeof reply, "%s", stopText + 1);
    uint32_t pc = 0, sp = 0, xpsr = 0;
    bool expedite = false;
    if (fromThread) {
        sp = context[0];
        pc = context[2];
        xpsr = context[3];
        expedite = true;
    } else {
        // The core's registers go with the stop once the target has run
        // (entry point known or not), or when the stub attached to it.
        const bool meaningful = execution.hasRunSinceConnect || chipSupp->attachMode();
        expedite = meaningful && !chipSupp->readSpPcPsr(&pc, &sp, &xpsr);
    }
    if (expedite) {
        // The registers go with the stop so that GDB reads them from the reply.
        reply[0] = 'T';
        appendRegister(reply, sizeof reply, 0x0f, pc);
        appendRegister(reply, sizeof reply, 0x0d, sp);
        appendRegister(reply, sizeof reply, 0x19, xpsr);
    }
    attachedAgain();
    return MsgFormatMsgPart(CP_TEXT, 0, reply);
}

// The target GDB attached to is no longer the one it killed: `?`, `g` and
// the thread list answer for it again.
void Gdb_sp_rem::attachedAgain()
{
    execution.targetKilled = false;
    execution.endReported = false;
}
