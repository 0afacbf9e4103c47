/*
 * Works through the retrying register helpers, and each access runs only if the one before it
 * succeeded. cmInitApDp gets the power-up acknowledged, reads the AP's IDR and then writes a CSW;
 * if the protection bits read back differ from t.env.serverCsw, findProtectionBits looks for a set
 * the AP keeps. That search updates serverCsw, which is shared, so bits learned on one core also
 * affect later accesses to others. cmUninitApDp calls the driver directly, without the retry
 * helpers.
 */
#pragma once

#include "probeserver/api/register_retry.h"

// Debug power-up and AP set-up of a core (CMInitAPDP), the power-down
// (CMUninitAPDP) and the search for the CSW protection bits an AP keeps.
namespace quiver::api {

inline constexpr std::uint32_t kPowerUpRequest = reg::CtrlStat::kPowerUp;
inline constexpr std::uint32_t kPowerDownRequest = reg::CtrlStat::kPowerDown;
inline constexpr std::uint32_t kPowerMask = reg::CtrlStat::kPowerCheckMask;
inline constexpr std::uint32_t kPoweredUp = reg::CtrlStat::kPoweredUp;
inline constexpr std::uint32_t kCswBaseMask = reg::Csw::kConfigureKeep;
inline constexpr std::uint32_t kCswProtectionMask = reg::Csw::kProtCheckMask;
inline constexpr std::uint32_t kCswProtectionFallback = reg::Csw::kProtFallback;
inline constexpr std::uint32_t kCswSizeWord = reg::Csw::kSizeWord;
inline constexpr std::uint32_t kCswDeviceEnabled = reg::Csw::kDeviceEn;

// Writes the wanted bits and reads them back, at most three times, until the AP returns them
// unchanged. If no round matches, the last value read is still stored and kOk returned, so
// serverCsw ends up with what the AP kept rather than what was asked for. Bits outside the
// protection mask are left alone.
template <class Record, class Driver>
ProbeResult findProtectionBits(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint32_t wanted)
{
    std::uint32_t readBack = 0;
    for (int round = 0; round < 3; ++round) {
        ProbeResult status = writeRetry(t, tap, reg::Csw::kWrite, wanted | kCswSizeWord);
        if (status == probe::status::kOk)
            status = readRetry(t, tap, reg::Csw::kRead, readBack);
        if (status != probe::status::kOk)
            return status;
        if ((readBack & kCswProtectionMask) == (wanted & kCswProtectionMask))
            break;
        wanted |= kCswProtectionFallback;
    }
    t.env.serverCsw = (t.env.serverCsw & ~kCswProtectionMask) | (readBack & kCswProtectionMask);
    return probe::status::kOk;
}

template <class Record, class Driver>
ProbeResult cmInitApDp(ApiTarget<Record, Driver> &t, std::uint32_t core, std::uint32_t &apId)
{
    using namespace probe::status;
    // Stays 0 on any failure up to the end of the IDR step; later failures leave the ID filled in.
    apId = 0;
    if (const ProbeResult status = checkCore(t.record, core); status != kOk)
        return status;
    const std::uint32_t tap = tapOf(t.record, core);
    const std::uint32_t ap = apOf(t.record, core);
    std::uint32_t id = 0;
    if (const ProbeResult status = t.driver.readId(t.record, tap, id); status != kOk)
        return status;

    std::uint32_t ctrlStat = 0;
    ProbeResult status = writeRetry(t, tap, reg::CtrlStat::kWrite, kPowerUpRequest);
    if (status == kOk)
        status = readRetry(t, tap, reg::CtrlStat::kRead, ctrlStat);
    if (status != kOk)
        return status;
    if ((ctrlStat & kPowerMask) != kPoweredUp)
        return kNoPowerAcknowledge;

    std::uint32_t idr = 0;
    status = writeRetry(t, tap, reg::Select::kWrite, reg::Select::of<reg::Idr>(ap));
    if (status == kOk)
        status = readRetry(t, tap, reg::Idr::kRead, idr);
    // CSW is accessed next and is not in the IDR's register bank, so SELECT has to move back
    // first.
    if (status == kOk)
        status = writeRetry(t, tap, reg::Select::kWrite, reg::Select::value(ap));
    if (status != kOk)
        return status;
    apId = idr;

    t.record.lastCoreIndex = static_cast<std::uint16_t>(core);
    const auto &coreRecord = t.record.cores[recordOf(t.record, core)];
    // A nonzero CSW in the core record wins and is used unmasked; the base mask applies only to
    // the server value.
    const std::uint32_t csw = coreRecord.csw != 0 ? coreRecord.csw : t.env.serverCsw & kCswBaseMask;
    std::uint32_t readBack = 0;
    status = writeRetry(t, tap, reg::Csw::kWrite, csw | kCswSizeWord);
    if (status == kOk)
        status = readRetry(t, tap, reg::Csw::kRead, readBack);
    if (status != kOk)
        return status;
    if ((readBack ^ t.env.serverCsw) & kCswProtectionMask) {
        status = findProtectionBits(t, tap, t.env.serverCsw & kCswProtectionMask);
        // The search wrote only protection and size bits, so the full CSW is written again with
        // the bits it found.
        if (status == kOk)
            status = writeRetry(t, tap, reg::Csw::kWrite, (t.env.serverCsw & kCswBaseMask) | kCswSizeWord);
        if (status == kOk)
            status = readRetry(t, tap, reg::Csw::kRead, readBack);
        if (status != kOk)
            return status;
    }
    return (readBack & kCswDeviceEnabled) ? kOk : kApNotReady;
}

// Returns kOk without writing anything when the core is not fully powered up. After the power-down
// write, only the status of the read counts, not its value.
template <class Record, class Driver>
ProbeResult cmUninitApDp(ApiTarget<Record, Driver> &t, std::uint32_t core)
{
    using namespace probe::status;
    if (const ProbeResult status = checkCore(t.record, core); status != kOk)
        return status;
    const std::uint32_t tap = tapOf(t.record, core);
    std::uint32_t ctrlStat = 0;
    ProbeResult status = t.driver.readDpAp(t.record, tap, reg::CtrlStat::kRead, ctrlStat);
    if (status != kOk || (ctrlStat & kPowerMask) != kPoweredUp)
        return status;
    status = t.driver.writeDpAp(t.record, tap, reg::CtrlStat::kWrite, kPowerDownRequest);
    if (status == kOk)
        status = t.driver.readDpAp(t.record, tap, reg::CtrlStat::kRead, ctrlStat);
    return status;
}

} // namespace quiver::api
