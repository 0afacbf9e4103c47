#pragma once

#include "probeserver/drivers/dap_packet.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// JTAG sequences, TAP state moves, JTAG configure and IDCODE.
namespace quiver::drivers::dap {

// TMS bits of one move, sent first bit first.
struct TapMove {
    std::uint8_t bitCount = 0;
    std::uint8_t tmsBits = 0;
};

// The move from one TAP state to another (shortest TMS path).
TapMove tapStateTable(TapState from, TapState to);

struct JtagIdEntry {
    std::uint32_t idcode;
    std::uint8_t irLength;
    std::string_view name;
};
// IR length and name of a known IDCODE.
std::optional<JtagIdEntry> findJtagId(std::uint32_t idcode);
// IR length used for a TAP whose IDCODE the table does not know.
inline constexpr std::uint8_t kDefaultIrLength = 4;

// One run of TCK cycles with a constant TMS value.
struct JtagRun {
    std::uint8_t cycles = 0; // 1 to 64
    bool tms = false;
    bool captureTdo = false;
    std::uint64_t tdi = 0; // bit i drives cycle i
};

// DAP_JTAG_Sequence; the captured TDO bytes of the capturing sequences go to `tdo`.
ProbeResult jtagSequence(ProbeRecord &record, std::span<const JtagRun> sequences, std::vector<std::uint8_t> *tdo);
// Moves the record's TAP controller to `to` (an empty sequence when it is there already).
ProbeResult tapMove(ProbeRecord &record, TapState to);
ProbeResult jtagConfigure(ProbeRecord &record, std::span<const std::uint8_t> irLengths);
// DAP_JTAG_IDCODE; 131 when the probe does not answer status 0.
ProbeResult jtagIdcode(ProbeRecord &record, std::uint8_t tapIndex, std::uint32_t &idcode);

} // namespace quiver::drivers::dap
