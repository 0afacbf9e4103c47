#pragma once

#include "probeserver/drivers/dap_packet.h"

#include <cstdint>
#include <span>

// SWO trace commands.
namespace quiver::drivers::dap {

// Trace status bits: capture active, stream error, buffer overrun.
inline constexpr std::uint8_t kTraceActive = 0x01;
inline constexpr std::uint8_t kTraceStreamError = 0x40;
inline constexpr std::uint8_t kTraceOverrun = 0x80;

// 208 capture inactive, 209 stream error, 210 overrun, else 0.
ProbeResult checkTraceStatus(std::uint8_t traceStatus);

ProbeResult swoTransport(ProbeRecord &record, std::uint8_t transport);
ProbeResult swoMode(ProbeRecord &record, std::uint8_t mode);
ProbeResult swoBaudrate(ProbeRecord &record, std::uint32_t requested, std::uint32_t &set);
ProbeResult swoControl(ProbeRecord &record, std::uint8_t control);
ProbeResult swoStatus(ProbeRecord &record, std::uint8_t &traceStatus, std::uint32_t &waiting);

struct SwoDataHead {
    std::uint8_t command = 0;
    std::uint8_t traceStatus = 0;
    std::uint16_t count = 0; // bytes delivered in all
};
// Reads up to buffer.size() trace bytes in packet-sized pieces.
ProbeResult swoData(ProbeRecord &record, std::span<std::uint8_t> buffer, SwoDataHead &head, std::uint32_t &delivered);

} // namespace quiver::drivers::dap
