#pragma once

#include "probeserver/drivers/report_io_pair.h"

#include <array>
#include <cstdint>

namespace quiver::drivers {

inline constexpr std::size_t kPacketBufferSize = 1025; // report-ID byte + 1,024
inline constexpr std::uint32_t kMaxPacketSize = 1024;
// Smallest packet that holds a batched transfer with one read.
inline constexpr std::uint32_t kMinPacketSize = 16;

enum class WireProtocol : std::uint32_t { None = 0, Jtag = 1, Swd = 2 };

// JTAG TAP controller states the driver moves between.
enum class TapState : std::uint8_t {
    TestLogicReset = 0, RunTestIdle, ShiftDr, Exit1Dr, PauseDr, ShiftIr, Exit1Ir, PauseIr, UpdateDr, UpdateIr
};
inline constexpr std::size_t kTapStateCount = 10;

// The part of a probe record that drivers read and write. The probe
// manager's record carries it (by inheritance or as a member).
struct DriverRecord
{
    std::uint32_t index = 0; // 1 to 8
    std::uint32_t packetSize = 0;
    bool isOpen = false;
    bool hasBootCtrl = false;
    std::uint8_t wireInitialized = 0;
    WireProtocol wireProtocol = WireProtocol::None;
    std::uint8_t coresConfigured = 0;
    std::uint8_t tapCount = 0;
    std::uint16_t lastCoreIndex = 0;
    // Each probe has its own TAP chain, so each keeps its own controller state.
    TapState tapState = TapState::TestLogicReset;
    ReportIoPair* io = nullptr;
    std::array<std::uint8_t, kPacketBufferSize> command{}; // [0] is the report ID 0
    std::array<std::uint8_t, kPacketBufferSize> answer{};
    std::size_t answerLength = 0;

    bool swd() const { return wireProtocol == WireProtocol::Swd; }
    bool jtag() const { return wireProtocol == WireProtocol::Jtag; }
};

} // namespace quiver::drivers
