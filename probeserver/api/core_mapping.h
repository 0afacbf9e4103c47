#pragma once

#include "probeserver/common/probe_result.h"

#include <cstddef>
#include <cstdint>

// How a core index names a TAP, an AP and a core record: under SWD core c
// is AP c behind TAP 0 and record c; under JTAG it is TAP c, AP 0, record 4c.
namespace quiver::api {

inline constexpr std::size_t kCoreRecords = 32; // 8 TAPs x 4 cores
inline constexpr std::size_t kCoresPerTap = 4;
inline constexpr std::uint32_t kMaxJtagTaps = 8;

template <class Record>
bool underSwd(const Record &record)
{
    return static_cast<std::uint32_t>(record.wireProtocol) == 2;
}

template <class Record>
bool underJtag(const Record &record)
{
    return static_cast<std::uint32_t>(record.wireProtocol) == 1;
}

template <class Record>
std::uint32_t tapOf(const Record &record, std::uint32_t core)
{
    return underSwd(record) ? 0 : core;
}

template <class Record>
std::uint32_t apOf(const Record &record, std::uint32_t core)
{
    return underSwd(record) ? core : 0;
}

// The core record's position, or kCoreRecords when the core has none (178).
template <class Record>
std::size_t recordOf(const Record &record, std::uint32_t core)
{
    if (underSwd(record))
        return core < kCoreRecords ? core : kCoreRecords;
    return core < kMaxJtagTaps ? kCoresPerTap * core : kCoreRecords;
}

template <class Record>
probe::ProbeResult checkCore(const Record &record, std::uint32_t core)
{
    return recordOf(record, core) < kCoreRecords ? probe::status::kOk : probe::status::kInvalidApIndex;
}

} // namespace quiver::api
