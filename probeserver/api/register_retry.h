#pragma once

#include "probeserver/api/api_target.h"

// Register access inside compound operations: a failed access clears the
// errors and is tried again, three attempts in all, unless the errors stick.
namespace quiver::api {

inline constexpr std::uint32_t kRetryStickyBits = reg::CtrlStat::kStickyErrors;
inline constexpr std::uint32_t kJtagStickyBits = reg::CtrlStat::kStickyErrorsAndWData;
inline constexpr int kAccessAttempts = 3;

template <class Record, class Driver, class Access>
ProbeResult withRetry(ApiTarget<Record, Driver> &t, std::uint32_t tap, Access access)
{
    ProbeResult status = probe::status::kOk;
    for (int attempt = 0; attempt < kAccessAttempts; ++attempt) {
        status = access();
        if (status == probe::status::kOk)
            return status;
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        if (t.driver.clearErrors(t.record, tap, before, after) == probe::status::kOk && (after & kRetryStickyBits))
            return status;
    }
    return status;
}

template <class Record, class Driver>
ProbeResult readRetry(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint8_t req, std::uint32_t &value)
{
    return withRetry(t, tap, [&] { return t.driver.readDpAp(t.record, tap, req, value); });
}

template <class Record, class Driver>
ProbeResult writeRetry(ApiTarget<Record, Driver> &t, std::uint32_t tap, std::uint8_t req, std::uint32_t value)
{
    return withRetry(t, tap, [&] { return t.driver.writeDpAp(t.record, tap, req, value); });
}

// After the last access of a memory operation under JTAG: sticky bits in
// CTRL/STAT mean the access failed although it was acknowledged.
template <class Record, class Driver>
ProbeResult jtagStickyCheck(ApiTarget<Record, Driver> &t, std::uint32_t tap)
{
    if (!underJtag(t.record))
        return probe::status::kOk;
    std::uint32_t ctrlStat = 0;
    const ProbeResult status = readRetry(t, tap, reg::CtrlStat::kRead, ctrlStat);
    if (status != probe::status::kOk)
        return status;
    if (ctrlStat & kJtagStickyBits) {
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        // The answer is the fault either way; clearing only readies the next access.
        (void)t.driver.clearErrors(t.record, tap, before, after);
        return probe::status::kWireAckFault;
    }
    return probe::status::kOk;
}

} // namespace quiver::api
