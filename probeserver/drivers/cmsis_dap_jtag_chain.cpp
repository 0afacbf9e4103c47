// Counting TAPs, scanning their IDCODEs and reading one ID.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/dap_jtag.h"
#include "probeserver/drivers/dap_transfer.h"

#include <vector>

namespace quiver::drivers {

using namespace probe::status;

namespace {

// 256 TCK cycles with TMS 0 and TDI 1, TDO captured.
const std::array<dap::JtagRun, 4> kOnesWithCapture = {
    {{64, false, true, ~0ull}, {64, false, true, ~0ull}, {64, false, true, ~0ull}, {64, false, true, ~0ull}}};

// Sends the probe one instruction-register length per TAP, in the order the IDs were shifted out.
// An ID that the lookup does not know gets the default length, so an unknown part does not fail
// the call.
ProbeResult configureChain(ProbeRecord &record, const std::array<std::uint32_t, kMaxTaps> &ids, std::uint32_t taps)
{
    std::vector<std::uint8_t> irLengths;
    for (std::uint32_t t = 0; t < taps; ++t) {
        const auto known = dap::findJtagId(ids[t]);
        irLengths.push_back(known ? known->irLength : dap::kDefaultIrLength);
    }
    return dap::jtagConfigure(record, irLengths);
}

} // namespace

// Fills every instruction register with ones (BYPASS), resets the chain so
// each TAP selects its IDCODE, and shifts the data registers out.
ProbeResult CmsisDapDriver::shiftIdCodes(ProbeRecord &record, std::array<std::uint32_t, kMaxTaps> &ids,
                                         std::uint32_t &found)
{
    ids.fill(0);
    found = 0;
    // The real TAP state may be unknown. The shortest way from Shift-IR to Test-Logic-Reset is
    // five clocks with TMS 1, and five of those reach reset from any state, so the assumed state
    // need not be true.
    record.tapState = TapState::ShiftIr;
    ProbeResult status = dap::tapMove(record, TapState::TestLogicReset);
    if (status == kOk)
        status = dap::tapMove(record, TapState::ShiftIr);
    if (status == kOk)
        status = dap::jtagSequence(record, kOnesWithCapture, nullptr);
    if (status == kOk)
        status = dap::tapMove(record, TapState::TestLogicReset);
    if (status == kOk)
        status = dap::tapMove(record, TapState::ShiftDr);
    std::vector<std::uint8_t> tdo;
    if (status == kOk)
        status = dap::jtagSequence(record, kOnesWithCapture, &tdo);
    if (status != kOk)
        return status;
    // JTAG shifts the lowest bit first, so the bytes 77 04 A0 4B give 0x4BA00477. The 256 captured
    // bits are 32 bytes, or at most 8 IDs: t = 7 ends at byte 31.
    for (std::size_t t = 0; t < kMaxTaps && 4 * t + 3 < tdo.size(); ++t) {
        const std::uint32_t id = static_cast<std::uint32_t>(tdo[4 * t]) |
                                 static_cast<std::uint32_t>(tdo[4 * t + 1]) << 8 |
                                 static_cast<std::uint32_t>(tdo[4 * t + 2]) << 16 |
                                 static_cast<std::uint32_t>(tdo[4 * t + 3]) << 24;
        // The ones fed in on TDI follow the last ID out, so all ones mark the end of the chain.
        // All zeros cannot be an ID either, since bit 0 of an IDCODE is 1. Stopping at the first
        // word is still success, with 0 found.
        if (id == 0 || id == 0xFFFFFFFF)
            break;
        ids[t] = id;
        ++found;
    }
    return kOk;
}

ProbeResult CmsisDapDriver::countTaps(ProbeRecord &record, std::uint32_t &taps)
{
    if (!record.wireInitialized)
        return kWireNotConnected;
    // SWD has no chain to scan, so the answer needs no traffic and the record stays unchanged.
    if (!record.jtag()) {
        taps = 1;
        return kOk;
    }
    std::array<std::uint32_t, kMaxTaps> ids{};
    std::uint32_t found = 0;
    ProbeResult status = shiftIdCodes(record, ids, found);
    if (status == kOk)
        status = dap::tapMove(record, TapState::RunTestIdle);
    // The probe needs the IR lengths before any scan of its own (IDCODE, transfers).
    if (status == kOk && found > 0)
        status = configureChain(record, ids, found);
    if (status != kOk)
        return status;
    // Stored only after the scan and the configuration have both succeeded, so coresConfigured
    // never vouches for a chain whose setup failed.
    taps = found;
    record.tapCount = static_cast<std::uint8_t>(found);
    record.coresConfigured = 1;
    return kOk;
}

ProbeResult CmsisDapDriver::scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &idList)
{
    idList.clear();
    if (!record.jtag()) {
        const auto dpidr = dap::transferRead(record, 0, armdebug::Dpidr::kRead);
        if (!dpidr.ok())
            return dpidr;
        idList.push_back(dpidr.value());
        // countTaps does not store a count on SWD, so 0 here means unset and is taken as one.
        taps = record.tapCount != 0 ? record.tapCount : 1;
        return kOk;
    }
    // The first scan goes through countTaps for its wire check and to fill the record. It does not
    // hand out the IDs, so the chain is shifted again below.
    if (!record.coresConfigured) {
        const ProbeResult status = countTaps(record, taps);
        if (status != kOk)
            return status;
    }
    std::array<std::uint32_t, kMaxTaps> ids{};
    std::uint32_t found = 0;
    ProbeResult status = shiftIdCodes(record, ids, found);
    if (status == kOk)
        status = dap::tapMove(record, TapState::RunTestIdle);
    if (status == kOk)
        status = configureChain(record, ids, found);
    if (status == kOk) {
        taps = found;
        idList.assign(ids.begin(), ids.begin() + found);
    }
    return status;
}

ProbeResult CmsisDapDriver::readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id)
{
    // Must come before the casts: 256 would otherwise become 0 and address the first TAP.
    if (tap > 0xFF)
        return kInvalidApIndex;
    // The probe runs this scan itself and relies on the register lengths that countTaps and
    // scanIds send.
    if (record.jtag())
        return dap::jtagIdcode(record, static_cast<std::uint8_t>(tap), id);
    return dap::transferRead(record, static_cast<std::uint8_t>(tap), armdebug::Dpidr::kRead, id);
}

} // namespace quiver::drivers
