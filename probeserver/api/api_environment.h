#pragma once

#include "armdebug/debug_registers.h"
#include "probeserver/common/probe_result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quiver::api {

using probe::ProbeResult;
using probe::Status;

// CSW a MEM-AP access uses when its core has none of its own: word-sized
// data in privileged, cacheable, bufferable debug accesses.
inline constexpr std::uint32_t kDefaultServerCsw = armdebug::Csw::prot(0x23);

// Server-wide state and settings the debug-port operations share. One
// instance per server, reached only under the server lock.
struct ApiEnvironment {
    std::uint32_t serverCsw = kDefaultServerCsw;
    std::uint32_t apQueryLimit = 0; // option apindex; 0 = not set
    bool apListDisplay = false;     // option aplist
    std::function<void(std::chrono::milliseconds)> sleep;
    // Console messages of the operations ("DM-AP ..."); standard output by default.
    std::function<void(const std::string &)> print;

    ApiEnvironment();
};

} // namespace quiver::api
