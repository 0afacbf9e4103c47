// Byte values shared by the parts of the CMSIS-DAP command processor.
#pragma once

#include <cstdint>

namespace TargetSim::DapCodes {

constexpr uint8_t kOk = 0x00;
constexpr uint8_t kError = 0xFF;
// Transfer request bits
constexpr uint8_t kApnDp = 1, kRnW = 2, kMatchValue = 0x10, kMatchMask = 0x20;
constexpr uint8_t kRdbuff = 0x0E; // DP read of RDBUFF
// Transfer response bits
constexpr uint8_t kProtocolError = 0x08, kMismatch = 0x10;
// JTAG-DP instruction read by DAP_JTAG_IDCODE
constexpr uint8_t kIdcodeInstruction = 0x0E;

} // namespace TargetSim::DapCodes
