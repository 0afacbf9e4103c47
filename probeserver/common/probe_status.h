#pragma once

#include <cstdint>

// The status byte that every probe-server operation, driver and RPC reply
// carries; 0 is success.
namespace quiver::probe {

using Status = std::uint8_t;

namespace status {
inline constexpr Status kOk = 0;
inline constexpr Status kWireAckFault = 5;
inline constexpr Status kWireAckWait = 7;
inline constexpr Status kTransferQueueFull = 64;
inline constexpr Status kZeroPacketSize = 76;
inline constexpr Status kOutOfMemory = 81;
inline constexpr Status kTransferError = 131;
inline constexpr Status kScriptFileNotOpened = 144;
inline constexpr Status kProbeNotFound = 160;
inline constexpr Status kProbeAlreadyOpen = 161;
inline constexpr Status kProbeNotOpen = 162;
inline constexpr Status kInvalidProbeIndex = 163;
inline constexpr Status kUnknownProbeType = 164;
inline constexpr Status kWireNotConnected = 165;
inline constexpr Status kProbeTableNotFound = 166;
inline constexpr Status kInvalidFrequency = 167;
inline constexpr Status kCoreNotConfigured = 168;
inline constexpr Status kAllIndexesInUse = 171;
inline constexpr Status kUnsupportedWireProtocol = 172;
inline constexpr Status kProbeDisconnected = 173;
inline constexpr Status kProbeNotConnected = 174;
inline constexpr Status kProbeInUse = 175;
inline constexpr Status kCorePriorityTaken = 176;
inline constexpr Status kCoreNotConnected = 177;
inline constexpr Status kInvalidApIndex = 178;
inline constexpr Status kNoPowerAcknowledge = 179;
inline constexpr Status kApNotReady = 180;
inline constexpr Status kInvalidApLimit = 181;
inline constexpr Status kClaimBitAlreadySet = 192;
inline constexpr Status kNoFreeComparator = 193;
inline constexpr Status kNoComparatorForAddress = 194;
inline constexpr Status kSwoNotActive = 208;
inline constexpr Status kSwoStreamError = 209;
inline constexpr Status kSwoOverrun = 210;
inline constexpr Status kUnsupported = 240;
inline constexpr Status kProbeFailure = 255;
} // namespace status

// The message for a status byte. Values without a text of their own get
// "Server error: #0x%2.2X (report to Torvane)", formatted into a buffer of
// the calling thread that stays valid until that thread's next call.
const char *statusText(Status value);

} // namespace quiver::probe
