#pragma once

#include "probeserver/api/api_target.h"

#include <functional>
#include <type_traits>

// Wire connection as the probe API offers it: the table row must allow the
// protocol; SWD gets three attempts with a short reset between them.
namespace quiver::api {

inline constexpr int kSwdConnectAttempts = 3;
inline constexpr std::uint32_t kRetryResetMs = 50;

template <class Record, class Driver>
ProbeResult wireJtagConnect(ApiTarget<Record, Driver> &t, std::uint32_t setting)
{
    t.record.coresConfigured = 0;
    t.record.namedCores = 0;
    if (!t.record.hasJtag)
        return probe::status::kUnsupportedWireProtocol;
    return t.driver.jtagConnect(t.record, setting);
}

// `stillOpen` tells whether the probe is still known and open after a failed attempt.
template <class Record, class Driver>
ProbeResult wireSwdConnect(ApiTarget<Record, Driver> &t, std::uint32_t setting1, std::uint32_t setting2,
                           std::uint32_t setting3, std::uint32_t &dpidr, const std::function<bool()> &stillOpen)
{
    using namespace probe::status;
    t.record.coresConfigured = 0;
    if (!t.record.hasSwd)
        return kUnsupportedWireProtocol;
    ProbeResult status = kOk;
    for (int attempt = 0; attempt < kSwdConnectAttempts; ++attempt) {
        status = t.driver.swdConnect(t.record, setting1, setting2, setting3, dpidr);
        // A DPIDR of 0 leaves the wire down: that attempt failed too.
        if (status == kOk && !t.record.wireInitialized)
            status = kWireNotConnected;
        if (status == kOk)
            return kOk;
        if (!stillOpen())
            break;
        std::uint32_t level = 0;
        // The next connect attempt says whether the reset helped.
        (void)t.driver.timedReset(t.record, kRetryResetMs, level);
    }
    return status;
}

} // namespace quiver::api
