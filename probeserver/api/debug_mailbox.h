/*
 * Runs one command against the mailbox AP and turns its answer into a probe status. A round
 * selects the AP, writes the resync request, polls until the busy bits clear, sends the command
 * and polls the return register for a zero code. A failed step skips the remaining wire steps of
 * its round, and a later round starts over from the select. The caller supplies the reconnect as a
 * callable, which runs once after the rounds whether they succeeded or not.
 */
#pragma once

#include "probeserver/api/register_retry.h"

#include <cstdio>
#include <string>

// A request to the debug mailbox AP: resynchronise, send the request, poll
// the answer; three rounds at most, then the wire is connected again.
namespace quiver::api {

inline constexpr std::uint32_t kMailboxResync = reg::MailboxCsw::kResyncReq | reg::MailboxCsw::kChipResetReq;
inline constexpr std::uint32_t kMailboxStartDebugSession = 7;
inline constexpr int kMailboxRounds = 3;
// With the 50 ms sleep after each unfinished poll, 21 polls give the resync about 1.05 s plus the
// transfer time.
inline constexpr int kStatusPolls = 21;
// If all 11 polls meet a WAIT, their 100 ms sleeps give the answer about 1.1 s.
inline constexpr int kAnswerPolls = 11;

namespace detail {

// The pattern must hold one conversion for an unsigned value; text beyond 95 characters is cut
// off.
inline std::string format(const char *pattern, unsigned value)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

inline std::string answerReason(std::uint32_t answer)
{
    // The two error flags are tested before the numbered codes, so a code with a flag set is
    // reported by its flag. A code that matches nothing gives an empty string, which prints as
    // nothing.
    const unsigned code = answer & reg::MailboxReturn::kCodeMask;
    if (code & reg::MailboxCsw::kAhbOrErr)
        return format("DM-AP: AHB_OR_ERR (%04X)\n", code);
    if (code & reg::MailboxCsw::kDbgOrErr)
        return format("DM-AP: DBG_OR_ERR (%04X)\n", code);
    switch (code) {
    case 1:
        return format("DM-AP: Unknown command    (%04X)\n", code);
    case 2:
        return format("DM-AP: Debug mode failure (%04X)\n", code);
    case 3:
        return format("DM-AP: Command failed     (%04X)\n", code);
    default:
        return {};
    }
}

} // namespace detail

template <class Record, class Driver, class Reconnect>
ProbeResult debugMailboxRequest(ApiTarget<Record, Driver> &t, std::uint32_t ap, std::uint32_t mailboxRequest,
                                std::uint32_t &answer, Reconnect reconnectSwd)
{
    using namespace probe::status;
    using std::chrono::milliseconds;
    answer = 0;
    // Refused before any wire access, so this return also skips the reconnect and the clearing of
    // the core settings.
    if (ap > reg::Select::kMaxAp)
        return kInvalidApIndex;
    std::uint32_t savedSelect = 0;
    ProbeResult status = kOk;
    for (int round = 0; round < kMailboxRounds; ++round) {
        if (round > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "DM-AP request: %u %s retry...\n", mailboxRequest,
                          round == 1 ? "1st" : "2nd");
            t.env.print(text);
        }
        // The status is assigned afresh here, so a failure in an earlier round is forgotten once a
        // later round gets through.
        status = t.driver.readDpAp(t.record, 0, reg::Select::kRead, savedSelect);
        if (ap != 2)
            t.env.print(detail::format("DM-AP Index: %d\n", ap));
        if (status == kOk)
            status = t.driver.writeDpAp(t.record, 0, reg::Select::kWrite, reg::Select::value(ap));
        if (status == kOk)
            status = t.driver.writeDpAp(t.record, 0, reg::MailboxCsw::kWrite, kMailboxResync);
        t.env.sleep(milliseconds(100));
        for (int poll = 0; status == kOk && poll < kStatusPolls; ++poll) {
            std::uint32_t value = 0;
            const ProbeResult read = t.driver.readDpAp(t.record, 0, reg::MailboxCsw::kRead, value);
            // A failed read here is printed and uses up one poll, but leaves the status alone: the
            // link may be unreadable for a while during the resync and still come back.
            if (read != kOk) {
                t.env.print(detail::format("DM-AP status: %8X\n", read.status()));
            } else {
                if (value & reg::MailboxCsw::kAhbOrErr)
                    t.env.print(detail::format("DM-AP: AHB_OR_ERR (%8X)\n", value));
                if (value & reg::MailboxCsw::kDbgOrErr)
                    t.env.print(detail::format("DM-AP: DBG_OR_ERR (%8X)\n", value));
                if ((value & reg::MailboxCsw::kBusyMask) == 0)
                    break;
            }
            t.env.sleep(milliseconds(50));
        }
        if (status == kOk)
            status = t.driver.writeDpAp(t.record, 0, reg::MailboxRequest::kWrite, mailboxRequest);
        bool answered = false;
        for (int poll = 0; status == kOk && poll < kAnswerPolls; ++poll) {
            const ProbeResult read = t.driver.readDpAp(t.record, 0, reg::MailboxReturn::kRead, answer);
            // A WAIT acknowledge means the answer is not ready, so it costs one poll instead of
            // ending the round. Any other read error ends it.
            if (read == kWireAckWait) {
                t.env.sleep(milliseconds(100));
                continue;
            }
            if (read != kOk) {
                status = read;
                break;
            }
            // Code 0 is success. Another code is polled again at once, and the last one read stays
            // in the answer for the caller and for the printed reason.
            if ((answer & reg::MailboxReturn::kCodeMask) == 0) {
                answered = true;
                break;
            }
        }
        if (status == kOk && answered)
            break;
        if (round == kMailboxRounds - 1) {
            if (status != kOk) {
                t.env.print(std::string("DM-AP status: ") + probe::statusText(status.status()) + "\n");
            } else {
                t.env.print(detail::answerReason(answer));
                status = kProbeFailure; // the mailbox never answered success
            }
        }
    }

    std::uint32_t dpidr = 0;
    // A failed reconnect shows in the SELECT write back or in the session's next access.
    (void)reconnectSwd(dpidr);
    if (savedSelect != reg::Select::value(ap)) {
        // A request that went through but left SELECT on the mailbox AP would
        // send the session's next AP accesses there: that is a failure.
        const ProbeResult restored = writeRetry(t, 0, reg::Select::kWrite, savedSelect);
        // An earlier failure takes precedence, so the caller sees why the request failed and not
        // the later restore error.
        if (status == kOk && !restored.ok())
            status = restored;
    }

    // This runs for a failed request too. A zero csw makes cswForCore fall back to the server-wide
    // value until the core is configured again.
    if (mailboxRequest == kMailboxStartDebugSession) {
        // The cores become reachable: the next binding configures them again.
        for (auto &core : t.record.cores)
            core.csw = 0;
        t.record.coresFound = 0;
    }
    return status;
}

} // namespace quiver::api
