// The floors the timing-mode benches print beside their rows: what the
// modelled HID link and the modelled flash cannot go below.
#pragma once

#include "tests/targetsim/target.h"

#include <cstdint>

namespace OruBench {

constexpr double kFrameSeconds = 0.001;
constexpr std::uint32_t kBlockDataBytes = 56; // a 64-byte DAP_TransferBlock packet's words

// One exchange per frame, each carrying one packet's words.
inline double linkFloorSeconds(std::uint32_t bytes)
{
    return (bytes + kBlockDataBytes - 1) / kBlockDataBytes * kFrameSeconds;
}

// The link floor of `bytes` plus the modelled erase of their sectors and
// program of their pages.
inline double programFloorSeconds(std::uint32_t bytes)
{
    const TargetSim::TargetConfig target;
    const double erase = static_cast<double>(bytes / target.flashSectorSize) * TargetSim::kTimedFlash.sectorEraseMicros;
    const double program = static_cast<double>(bytes / target.flashPageSize) * TargetSim::kTimedFlash.pageProgramMicros;
    return linkFloorSeconds(bytes) + (erase + program) / 1e6;
}

} // namespace OruBench
