#pragma once

#include "probeserver/api/api_environment.h"
#include "probeserver/api/core_mapping.h"

#include <cstdint>

namespace quiver::api {

// DP/AP request bytes used by name.
namespace request {
inline constexpr std::uint8_t kApWriteCsw = 0x01;
inline constexpr std::uint8_t kDpReadIdr = 0x02;
inline constexpr std::uint8_t kApReadCsw = 0x03;
inline constexpr std::uint8_t kDpWriteCtrlStat = 0x04;
inline constexpr std::uint8_t kApWriteTar = 0x05;
inline constexpr std::uint8_t kDpReadCtrlStat = 0x06;
inline constexpr std::uint8_t kDpWriteSelect = 0x08;
inline constexpr std::uint8_t kApWrite04 = 0x05;
inline constexpr std::uint8_t kDpRead08 = 0x0A;
inline constexpr std::uint8_t kApRead08 = 0x0B; // bank 0xF: BASE
inline constexpr std::uint8_t kApWriteDrw = 0x0D;
inline constexpr std::uint8_t kApReadDrw = 0x0F; // bank 0xF: IDR
} // namespace request

// One open probe with its driver, as the debug-port operations see it.
// `Record` carries the probe record fields the operations use (wire state,
// core records, AP limit, counts); `Driver` offers the probe driver operations.
template <class Record, class Driver>
struct ApiTarget
{
    Record& record;
    Driver& driver;
    ApiEnvironment& env;
};

} // namespace quiver::api
