#pragma once

#include "probeserver/drivers/dap_packet.h"

#include <cstdint>

// The vendor command 0x80: boot-configuration pins.
namespace quiver::drivers::dap {

enum class BootOperation : std::uint8_t { Get = 0, Set = 1, ReadPins = 2, ApplyOn = 3, ApplyOff = 4 };

// 255 unless the answer's byte 1 is 0 and byte 2 non-zero; `value` gets byte 3.
ProbeResult bootConfig(ProbeRecord &record, BootOperation operation, std::uint8_t argument, std::uint8_t &value);

} // namespace quiver::drivers::dap
