/*
 * Resolves a probe index to its record and driver, bundles both with the environment into a Target
 * and hands that to a small operation, which calls the driver or a function of the api namespace.
 * Three nested gates decide how much must hold first: withOpen needs an open probe, withWire also
 * a connected wire, withCore also a core that has a record. Claims on cores live in one table
 * shared by the sessions and keyed by thread, so connecting, disconnecting and ending a session
 * must happen on the thread that holds the claims.
 */
#pragma once

#include "probeserver/api/core_configuration.h"
#include "probeserver/api/core_connection.h"
#include "probeserver/api/breakpoint_unit.h"
#include "probeserver/api/debug_mailbox.h"

#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace quiver::api {

// The probe API's wire and debug-port operations by probe index: index,
// open and wire checks, the core index mapping, then the probe's driver.
// `Probes` is the probe manager as core_connection.h describes it. Every
// call is made under the server lock; the calling thread is the session.
template <class Probes>
class DebugPortApi
{
public:
    using Record = std::remove_pointer_t<decltype(std::declval<Probes &>().find(1u))>;
    using Driver = std::remove_pointer_t<decltype(std::declval<Probes &>().driverFor(std::declval<Record &>()))>;
    using Target = ApiTarget<Record, Driver>;

    // Only references to the probes and the environment are kept, so both must outlive this
    // object.
    DebugPortApi(Probes &probes, ApiEnvironment &env) : probes_(probes), env_(env) {}

    ProbeResult clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t &before, std::uint32_t &after)
    {
        return withWire(probe,
                        [&](Target &t) { return t.driver.clearErrors(t.record, tapArg(t, tap), before, after); });
    }
    // The value is not cleared beforehand: if a check refuses the call, the caller's variable
    // keeps what it held.
    ProbeResult readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t req, std::uint32_t &value)
    {
        return withWire(probe,
                        [&](Target &t) { return t.driver.readDpAp(t.record, tapArg(t, tap), byte(req), value); });
    }
    ProbeResult writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t req, std::uint32_t value)
    {
        return withWire(probe,
                        [&](Target &t) { return t.driver.writeDpAp(t.record, tapArg(t, tap), byte(req), value); });
    }
    ProbeResult repeatRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t req, std::span<std::uint32_t> words)
    {
        return withWire(probe,
                        [&](Target &t) { return t.driver.repeatRead(t.record, tapArg(t, tap), byte(req), words); });
    }
    ProbeResult repeatWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t req,
                            std::span<const std::uint32_t> words)
    {
        return withWire(probe, [&](Target &t) {
            const ProbeResult status = t.driver.repeatWrite(t.record, tapArg(t, tap), byte(req), words);
            // SELECT is noted only after a successful write, because after a failed one the
            // selected AP is not known from this call. The memory functions keep the same field up
            // to date when they select a core.
            if (status == probe::status::kOk && req == reg::Select::kWrite)
                t.record.lastCoreIndex = static_cast<std::uint16_t>(tap);
            return status;
        });
    }
    ProbeResult readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t &id)
    {
        return withWire(probe, [&](Target &t) { return t.driver.readId(t.record, tapArg(t, tap), id); });
    }

    ProbeResult wireGetSpeed(std::uint32_t probe, std::uint32_t &hz)
    {
        // Cleared ahead of the checks, so a call refused for a bad index or a closed probe hands
        // back 0 and not a stale number. The other calls that clear their outputs first do it for
        // the same reason.
        hz = 0;
        return withOpen(probe, [&](Target &t) { return t.driver.getSpeed(t.record, hz); });
    }
    ProbeResult wireSetSpeed(std::uint32_t probe, std::uint32_t hz)
    {
        return withOpen(probe, [&](Target &t) { return t.driver.setSpeed(t.record, hz); });
    }
    ProbeResult wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t &level)
    {
        level = 0;
        return withOpen(probe, [&](Target &t) { return t.driver.timedReset(t.record, milliseconds, level); });
    }
    ProbeResult wireHoldReset(std::uint32_t probe, std::uint32_t level, std::uint32_t &readBack)
    {
        readBack = 0;
        return withOpen(probe, [&](Target &t) { return t.driver.holdReset(t.record, level, readBack); });
    }
    ProbeResult wireSetIdleCycles(std::uint32_t probe, std::uint32_t cycles)
    {
        return withOpen(probe, [&](Target &t) { return t.driver.setIdleCycles(t.record, cycles); });
    }
    ProbeResult resetTarget(std::uint32_t probe)
    {
        return withOpen(probe, [&](Target &t) {
            const ProbeResult status = t.driver.resetTarget(t.record);
            // After a successful reset the wire counts as down: calls through withWire and
            // withCore answer kWireNotConnected until the flag is set again. A failed reset leaves
            // the flag as it was.
            if (status == probe::status::kOk)
                t.record.wireInitialized = 0;
            return status;
        });
    }
    // No open check: 160 when the index has no record.
    ProbeResult wireProtocol(std::uint32_t probe, std::uint32_t &protocol)
    {
        protocol = 0;
        // The null test stands in for the index check, and a probe that is present but closed
        // still reports its protocol.
        const Record *record = probes_.find(probe);
        if (record == nullptr)
            return probe::status::kProbeNotFound;
        protocol = static_cast<std::uint32_t>(record->wireProtocol);
        return probe::status::kOk;
    }
    // The protocol while the wire is up, else 0.
    ProbeResult protocolInUse(std::uint32_t probe, std::uint32_t &protocol)
    {
        protocol = 0;
        return withOpen(probe, [&](Target &t) {
            protocol = t.record.wireInitialized ? static_cast<std::uint32_t>(t.record.wireProtocol) : 0;
            return probe::status::kOk;
        });
    }
    ProbeResult wireState(std::uint32_t probe, std::uint32_t &initialized)
    {
        // A wire that is down is a valid answer here, 0 with kOk, so this goes through withOpen;
        // withWire would turn that case into an error.
        initialized = 0;
        return withOpen(probe, [&](Target &t) {
            initialized = t.record.wireInitialized;
            return probe::status::kOk;
        });
    }
    // Only Quiver-protocol probes report their idle cycles.
    ProbeResult wireGetIdleCycles(std::uint32_t probe, std::uint32_t &cycles)
    {
        cycles = 0;
        // Index, open and driver errors still come first; a probe that passes them gets
        // kUnsupported with 0 cycles.
        return withOpen(probe, [&](Target &) { return probe::status::kUnsupported; });
    }
    ProbeResult wireJtagConnect(std::uint32_t probe, std::uint32_t setting)
    {
        // The api:: prefix is required: inside the class the plain name finds this member and
        // hides the function of the namespace.
        return withOpen(probe, [&](Target &t) { return api::wireJtagConnect(t, setting); });
    }
    ProbeResult wireSwdConnect(std::uint32_t probe, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                               std::uint32_t &dpidr)
    {
        dpidr = 0;
        return withOpen(probe, [&](Target &t) {
            // The callback looks the probe up by index each time instead of trusting the record
            // already held, so it turns false once the record is gone or has been closed.
            return api::wireSwdConnect(t, s1, s2, s3, dpidr, [&] {
                const Record *again = probes_.find(probe);
                return again != nullptr && again->isOpen;
            });
        });
    }
    ProbeResult wireDisconnect(std::uint32_t probe)
    {
        return withWire(probe, [&](Target &t) { return t.driver.wireDisconnect(t.record); });
    }
    // Any index failure answers 163.
    ProbeResult countTaps(std::uint32_t probe, std::uint32_t &taps)
    {
        taps = 0;
        // Checked ahead of withOpen to fold its different index errors into a single code. Errors
        // for a closed probe or a missing driver still pass through unchanged.
        if (probes_.checkIndex(probe) != probe::status::kOk)
            return probe::status::kInvalidProbeIndex;
        return withOpen(probe, [&](Target &t) { return t.driver.countTaps(t.record, taps); });
    }
    ProbeResult configureCores(std::uint32_t probe, std::uint32_t maxTaps, std::uint32_t &taps, std::string &text)
    {
        taps = 0;
        text.clear();
        return withOpen(probe, [&](Target &t) { return api::configureCores(t, maxTaps, taps, text); });
    }
    ProbeResult setApLimit(std::uint32_t probe, std::uint32_t limit)
    {
        // The limit is set on the record alone, so the probe need not be open. The index check
        // must pass before the pointer from find is dereferenced.
        if (const ProbeResult status = probes_.checkIndex(probe); status != probe::status::kOk)
            return status;
        return api::setApLimit(*probes_.find(probe), limit);
    }

    ProbeResult cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t &apId)
    {
        apId = 0;
        return withWire(probe, [&](Target &t) { return api::cmInitApDp(t, core, apId); });
    }
    ProbeResult cmUninitApDp(std::uint32_t probe, std::uint32_t core)
    {
        return withWire(probe, [&](Target &t) { return api::cmUninitApDp(t, core); });
    }
    ProbeResult debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t req, std::uint32_t &answer)
    {
        // The function called below clears the answer as well, but it is not reached when withWire
        // refuses the call.
        answer = 0;
        return withWire(probe, [&](Target &t) {
            return api::debugMailboxRequest(t, ap, req, answer, [&](std::uint32_t &dpidr) {
                // This reconnect passes 0 for all three settings and a callback that answers
                // false, unlike wireSwdConnect above, which takes the caller's settings and looks
                // the probe up.
                return api::wireSwdConnect(t, 0, 0, 0, dpidr, [] { return false; });
            });
        });
    }

    // Memory through the core's MEM-AP; a core without a record answers 178.
    ProbeResult read(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &value,
                     unsigned bits)
    {
        // The width should be 8, 16 or 32. A 16-bit read at 0x20000002 takes the upper half of the
        // DRW word, bits 16 to 31, and returns it shifted down.
        value = 0;
        return withCore(probe, core,
                        [&](Target &t) { return api::singleAccess(t, core, address, bits, false, value); });
    }
    ProbeResult write(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                      unsigned bits)
    {
        // The value is moved to its byte lane before it is sent: an 8-bit write of 0x5A to an
        // address ending in 3 goes out as 0x5A000000.
        return withCore(probe, core, [&](Target &t) { return api::singleAccess(t, core, address, bits, true, value); });
    }
    ProbeResult readMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                std::span<std::uint8_t> bytes)
    {
        // Ten bytes from 0x1003 become a word read for 1 head byte, a run of 2 words from 0x1004
        // and a word read for 1 tail byte. After a failure the buffer may hold the bytes read up
        // to then.
        return withCore(probe, core, [&](Target &t) { return api::readBlock(t, core, address, bytes); });
    }
    ProbeResult writeMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                 std::span<const std::uint8_t> bytes)
    {
        // The width follows from both ends of the block: 6 bytes at 0x1002 end at 0x1008, so they
        // go out as 3 halfword accesses. An empty block still passes the checks, then returns kOk
        // without an access.
        return withCore(probe, core, [&](Target &t) { return api::writeBlock(t, core, address, bytes); });
    }
    ProbeResult setBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &number)
    {
        number = 0;
        return withCore(probe, core, [&](Target &t) { return api::setBreakpoint(t, core, address, number); });
    }
    ProbeResult clearBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address)
    {
        return withCore(probe, core, [&](Target &t) { return api::clearBreakpoint(t, core, address); });
    }
    ProbeResult clearComparator(std::uint32_t probe, std::uint32_t core, std::uint32_t number)
    {
        return withCore(probe, core, [&](Target &t) { return api::clearComparator(t, core, number); });
    }
    ProbeResult breakpointList(std::uint32_t probe, std::uint32_t core, std::string &text)
    {
        text.clear();
        return withCore(probe, core, [&](Target &t) { return api::breakpointList(t, core, text); });
    }

    ProbeResult connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority)
    {
        // This bypasses withOpen and passes the whole probe manager on, so no open check is made
        // here. The thread id becomes the owner of the claim, and disconnectProbeCore must be
        // called from the same thread.
        return api::connectProbeCore(probes_, claims_, env_, std::this_thread::get_id(), probe, core, priority);
    }
    ProbeResult disconnectProbeCore(std::uint32_t probe, std::uint32_t core)
    {
        return api::disconnectProbeCore(probes_, claims_, std::this_thread::get_id(), probe, core);
    }
    // A release while the probe is unplugged: the session's claim on the
    // core goes (the record that would tell SWD from JTAG is away).
    void releaseWhileAway(std::uint32_t probe, std::uint32_t core)
    {
        // The core number is tried as it is first, which is its record under SWD. If the session
        // holds no such claim, the JTAG position follows: core 2 is tried as 2, then as 8. Cores
        // from 8 up have no JTAG record, so they get no second try.
        const auto session = std::this_thread::get_id();
        if (core == kOpenOnly) {
            claims_.releaseOpenReference(session, probe);
            return;
        }
        // A claim the session does not hold has nothing to release.
        if (claims_.release(session, probe, core) != probe::status::kOk && core < kMaxJtagTaps)
            (void)claims_.release(session, probe, static_cast<std::uint32_t>(kCoresPerTap * core));
    }

    // The calling session has ended: its claims go.
    void sessionEnded()
    {
        // This must run on the ending thread itself, as its own id selects the claims. The claims
        // go first, so the records are then synchronised with what the other sessions still hold;
        // a probe whose record is gone is skipped. A thread id can be reused after its thread
        // ends, so claims left behind could pass to a new session.
        const auto dropped = claims_.dropSession(std::this_thread::get_id());
        for (const auto &claim : dropped)
            if (Record *record = probes_.find(claim.probe))
                syncReferences(*record, claims_);
    }

    // This is the live table and not a copy, so read it under the server lock too.
    const ClaimTable &claims() const { return claims_; }

private:
    // Only the low 8 bits of a request reach the driver: 0x1A5 would be sent as 0xA5.
    static std::uint8_t byte(std::uint32_t req) { return static_cast<std::uint8_t>(req); }
    // The TAP handed to the driver: the caller's under JTAG, 0 under SWD.
    static std::uint32_t tapArg(const Target &t, std::uint32_t tap) { return underJtag(t.record) ? tap : 0; }

    // The checks run in a fixed order, index, open, wire, driver, and the first failure is
    // returned without running the operation. The Target lives on this stack frame, so an
    // operation must not keep a reference to it.
    template <class Operation>
    ProbeResult withOpen(std::uint32_t probe, Operation operation, bool needWire = false)
    {
        if (const ProbeResult status = probes_.checkIndex(probe); status != probe::status::kOk)
            return status;
        // find is dereferenced without a null test because checkIndex has just accepted the index,
        // and the server lock covers both calls.
        Record &record = *probes_.find(probe);
        if (!record.isOpen)
            return probe::status::kProbeNotOpen;
        if (needWire && !record.wireInitialized)
            return probe::status::kWireNotConnected;
        Driver *driver = probes_.driverFor(record);
        if (driver == nullptr)
            return probe::status::kUnsupported;
        Target t{record, *driver, env_};
        return operation(t);
    }
    template <class Operation>
    ProbeResult withWire(std::uint32_t probe, Operation operation)
    {
        return withOpen(probe, operation, true);
    }
    template <class Operation>
    ProbeResult withCore(std::uint32_t probe, std::uint32_t core, Operation operation)
    {
        return withOpen(
            probe,
            [&](Target &t) {
                // This check needs the record's protocol, so it runs inside the operation, once
                // the record is known. It keeps recordOf's out-of-range result from being used as
                // an index into the core records: under JTAG core 7 maps to record 28 and core 8
                // is refused, while SWD allows cores up to 31.
                if (const ProbeResult status = checkCore(t.record, core); status != probe::status::kOk)
                    return status;
                return operation(t);
            },
            true);
    }

    Probes &probes_;
    ApiEnvironment &env_;
    // Owned here and kept apart from the probe records, so a claim can still be released while its
    // probe's record is away.
    ClaimTable claims_;
};

} // namespace quiver::api
