// The poll of a target that GDB started: it watches the core until it halts
// and then reports the stop once, as a reply (all-stop) or a notification
// (non-stop).
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// GDB signal numbers of the processor's stop codes.
constexpr int kStopSignals[] = {0, 17, 5, 5, 16, 2, 0, 5, 3, 12, 12};

int signal_of(int code)
{
    return code >= 0 && code < static_cast<int>(sizeof kStopSignals / sizeof kStopSignals[0]) ? kStopSignals[code] : 0;
}

// Poll errors after which the target cannot answer again by itself: the
// probe's transfers fail, the probe is gone, or the probe server is.
bool target_lost(const char *error)
{
    static constexpr const char *kLost[] = {
        "Ee(80).", // hardware device not found
        "Ee(81).", // not opened: the connection to the probe server is gone
        "Ee(82).", // hardware device error
        "Ee(83).", // hardware transfer error
        "Ee(84).", // hardware transfer timeout
        "Ee(AD).", // probe disconnected
    };
    for (const char *prefix : kLost)
        if (error && std::strncmp(error, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

void Gdb_sp_rem::MsgPollSleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Sends a built stop text (beginning with '$') to GDB: in non-stop mode as
// a "%Stop:" notification. Neither gets a '+'.
void Gdb_sp_rem::sendStopText(const char *text)
{
    const char *body = text[0] == '$' ? text + 1 : text;
    const int length = static_cast<int>(std::strlen(body));
    if (nonStop.mode) {
        logAt(logging.commands, "Lg: Stop Notification: %.*s\n", length, body);
        reply_.end = reply_.buffer.get();
        appendBytes("%Stop:", 6);
        appendBytes(body, static_cast<unsigned>(length));
        MsgSendBack(nullptr, false);
    } else {
        logAt(logging.commands, "Lg: Stop Reply: %.*s\n", length, body);
        MsgSendBack(body, false);
    }
}

// GDB gets the failed-stop reply so that it does not wait for ever, and `?`
// then reports the target as killed; the session stays for kill, run or detach.
void Gdb_sp_rem::reportLostTarget()
{
    execution.targetKilled = true;
    execution.endReported = false;
    execution.stopOwed = false;
    polls.awaitingHalt = 0;
    polls.lostTarget = 0;
    chipSupp->setStopRequest(false, 0);
    sendStopText(StopSignal('S', "06"));
}

bool Gdb_sp_rem::MsgCheckStillRunning(bool *halted)
{
    if (halted)
        *halted = false;
    if (!chipSupp || !execution.stopOwed)
        return false;

    // A stop request the core never answered: the target is lost.
    if (polls.awaitingHalt >= kStopRequestPolls) {
        reportLostTarget();
        return false;
    }

    bool isHalted = false;
    char pollText[512] = {};
    const char *error = chipSupp->runMonitorPolls(&isHalted, pollText);
    const GdbExecutionRecord record = chipSupp->executionRecord();
    if (isHalted)
        polls.awaitingHalt = 0;
    else if (record.stopRequested)
        ++polls.awaitingHalt;
    if (error && error != polls.lastError)
        logAt(logging.target, "Nd:16: Target error from status-poll: %s\n", error);
    polls.lastError = error;
    if (halted)
        *halted = isHalted;

    // Polls that keep failing because the probe, its transfers or the probe
    // server are gone: GDB hears why, then gets the same stop as above.
    polls.lostTarget = !isHalted && target_lost(error) ? polls.lostTarget + 1 : 0;
    if (polls.lostTarget >= kStopRequestPolls) {
        char line[600];
        std::snprintf(line, sizeof line, "Target lost while running: %s\n", error);
        printErr("Nt: %s", line);
        if (!nonStop.mode) {
            // Console output is a reply of its own, allowed while the target runs.
            reply_.end = reply_.buffer.get();
            (void)MsgFormatMsgPart(CP_CONSOLE, 1, line);
            MsgSendBack(nullptr, false);
        }
        reportLostTarget();
        return false;
    }

    if (!isHalted) {
        if (record.pollingInterval == 0)
            MsgPollSleep(error ? 100 : 1);
        if (record.executionMode == 1 && !error && ++polls.step >= kStepPolls) {
            // A step that never ends (a core waiting for an interrupt, say).
            polls.step = 0;
            (void)chipSupp->haltExecution();
        }
        return true;
    }

    polls.step = 0;
    if (error) {
        char broken[560];
        std::snprintf(broken, sizeof broken, "Unknown/broken state: %s", error);
        logAt(logging.target, "Nt: %s: %s\n", broken, record.stopText);
        (void)StopSignal('S', "01"); // fills stopText, sent below
    } else {
        logAt(logging.target, "Nt: %s: %s\n", pollText, record.stopText);
        int code = record.stopCode;
        if (record.stopRequested) {
            chipSupp->setStopRequest(false, 0);
            code = 5;
        }
        int type = 0;
        uint32_t address = 0;
        if (code == 3 && chipSupp->stopWatch(&type, &address)) {
            const char *which = type == 2 ? "watch" : type == 3 ? "rwatch" : "awatch";
            (void)StopSignal('T', "05", "%s:%08X;", which, address); // fills stopText, sent below
        } else {
            char signal[4];
            std::snprintf(signal, sizeof signal, "%02X", signal_of(code));
            (void)StopSignal('S', signal); // fills stopText, sent below
        }
    }
    MsgInvalidateCache();
    chipSupp->flushTargetCache(6);
    sendStopText(stopText);
    execution.stopOwed = false;
    if (chipSupp->attachMode()) {
        chipSupp->leaveAttachMode();
        printErr("Nc: target halted - leaving attach mode\n");
        if (load.entryPoint == 0xFFFFFFFF)
            load.entryPoint = 0;
    }
    return false;
}
