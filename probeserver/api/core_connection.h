/*
 * Turns a client's request for a core into a claim, first supplying what the probe still lacks:
 * enumeration, opening and wire set-up. The ClaimTable is authoritative; the counts and priorities
 * in the probe record are copies that syncReferences refreshes after a change. disconnectProbeCore
 * closes the probe when releasing a core leaves no references, or when it finds none to begin
 * with.
 */
#pragma once

#include "probeserver/api/core_claims.h"
#include "probeserver/api/wire_connect.h"

#include <thread>
#include <type_traits>

// Claiming and releasing a core for a client session. `Probes` is the probe
// manager seen through: checkIndex, find, enumerate, firstProbeIndex, open,
// close, createQueue and dropQueue (the session's transfer queue), and
// driverFor (the probe's driver, or null).
namespace quiver::api {

inline constexpr std::uint32_t kOpenOnly = ClaimTable::kOpenOnly;
inline constexpr std::uint32_t kMaxProbeIndex = 8;
inline constexpr std::uint32_t kMaxSwdCore = 3;

// Recomputes every core record from the table instead of counting up or down, so repeating it does
// no harm. A core without claims gets count 0 and priority 255.
template <class Record>
void syncReferences(Record &record, const ClaimTable &claims)
{
    record.referenceCount = claims.probeReferences(record.index);
    for (std::size_t i = 0; i < kCoreRecords; ++i) {
        record.cores[i].coreReferenceCount = claims.coreReferences(record.index, static_cast<std::uint32_t>(i));
        record.cores[i].highestPriority = claims.highestPriority(record.index, static_cast<std::uint32_t>(i));
    }
}

// Opening and wire set-up stay in effect if a later step fails; only the claim is rolled back.
template <class Probes>
ProbeResult connectProbeCore(Probes &probes, ClaimTable &claims, ApiEnvironment &env, std::thread::id session,
                             std::uint32_t index, std::uint32_t core, std::uint8_t priority)
{
    using namespace probe::status;
    if (index > kMaxProbeIndex)
        return kInvalidProbeIndex;
    // Index 0 asks for the first probe. An index that is not found also triggers an enumeration,
    // so a newly attached probe can be picked up before checkIndex decides.
    if (index == 0 || probes.find(index) == nullptr) {
        probes.enumerate();
        if (index == 0) {
            if (const ProbeResult status = probes.firstProbeIndex(index); status != kOk)
                return status;
        }
    }
    if (const ProbeResult status = probes.checkIndex(index); status != kOk)
        return status;
    auto &record = *probes.find(index);
    if (!record.isOpen) {
        if (const ProbeResult status = probes.open(index); status != kOk)
            return status;
    }
    // An open-only request ends here, before the wire is touched and without recording a claim.
    if (core == kOpenOnly)
        return kOk;
    auto *driver = probes.driverFor(record);
    if (driver == nullptr)
        return kUnsupported;
    ApiTarget<std::remove_reference_t<decltype(record)>, std::remove_pointer_t<decltype(driver)>> t{record, *driver,
                                                                                                    env};
    if (!record.wireInitialized) {
        std::uint32_t dpidr = 0;
        // The callback looks the probe up afresh instead of using the record reference, so a probe
        // that has gone or been closed yields false.
        ProbeResult status = underJtag(record) ? wireJtagConnect(t, 0) : wireSwdConnect(t, 0, 0, 0, dpidr, [&] {
            auto *again = probes.find(index);
            return again != nullptr && again->isOpen;
        });
        std::uint32_t taps = 0;
        if (status == kOk)
            status = driver->countTaps(record, taps);
        if (status != kOk)
            return status;
    }
    if (underSwd(record) && core > kMaxSwdCore)
        return kInvalidApIndex;
    const std::size_t position = recordOf(record, core);
    if (position >= kCoreRecords)
        return kInvalidApIndex;
    // Best effort: if the ID cannot be read, the recorded one stays and the connection goes on.
    std::uint32_t id = 0;
    if (driver->readId(record, tapOf(record, core), id) == kOk)
        record.cores[position].dpId = id;

    // Claims are keyed by record position, not by the client's core number, so the release has to
    // map the core through recordOf in the same way.
    if (const ProbeResult status = claims.claim(session, index, static_cast<std::uint32_t>(position), priority);
        status != kOk)
        return status;
    if (!probes.createQueue(index)) {
        // Undoes the claim just taken, which cannot fail.
        (void)claims.release(session, index, static_cast<std::uint32_t>(position));
        return kTransferQueueFull; // every queue slot is taken
    }
    syncReferences(record, claims);
    return kOk;
}

template <class Probes>
ProbeResult disconnectProbeCore(Probes &probes, ClaimTable &claims, std::thread::id session, std::uint32_t index,
                                std::uint32_t core)
{
    using namespace probe::status;
    // Releasing where no probe is: nothing is open there.
    if (probes.find(index) == nullptr)
        return kProbeNotOpen;
    if (const ProbeResult status = probes.checkIndex(index); status != kOk)
        return status;
    auto &record = *probes.find(index);
    // A completed close is reported as kProbeNotOpen, which here tells the caller the probe is now
    // closed. The claims are dropped first, so none remain even if closing fails.
    auto closeProbe = [&]() -> ProbeResult {
        claims.dropProbe(index);
        const ProbeResult status = probes.close(index);
        return status == kOk || status == kProbeNotOpen ? kProbeNotOpen : status;
    };
    if (claims.probeReferences(index) == 0)
        return closeProbe();
    // Returns kOk even if the session held no open reference. The probe stays open even when this
    // was the last one; a later disconnect that finds no references closes it.
    if (core == kOpenOnly) {
        claims.releaseOpenReference(session, index);
        syncReferences(record, claims);
        return kOk;
    }
    const std::size_t position = recordOf(record, core);
    // Only the session's own claim is released: another client's stays.
    if (position >= kCoreRecords || claims.release(session, index, static_cast<std::uint32_t>(position)) != kOk)
        return kCoreNotConnected;
    syncReferences(record, claims);
    if (record.referenceCount > 0) {
        // The session keeps its transfer queue while it still holds another core or an open
        // reference on this probe.
        if (!claims.sessionHoldsProbe(session, index))
            probes.dropQueue(index);
        return kOk;
    }
    return closeProbe();
}

} // namespace quiver::api
