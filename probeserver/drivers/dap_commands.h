#pragma once

#include "probeserver/drivers/dap_packet.h"

#include <cstdint>
#include <span>
#include <vector>

// Encoders and decoders of the general CMSIS-DAP commands.
namespace quiver::drivers::dap {

enum Command : std::uint8_t {
    Info = 0x00,
    Connect = 0x02,
    Disconnect = 0x03,
    TransferConfigure = 0x04,
    Transfer = 0x05,
    TransferBlock = 0x06,
    WriteAbort = 0x08,
    ResetTarget = 0x0A,
    SwjPins = 0x10,
    SwjClock = 0x11,
    SwjSequence = 0x12,
    SwdConfigure = 0x13,
    JtagSequence = 0x14,
    JtagConfigure = 0x15,
    JtagIdcode = 0x16,
    SwoTransport = 0x17,
    SwoMode = 0x18,
    SwoBaudrate = 0x19,
    SwoControl = 0x1A,
    SwoStatus = 0x1B,
    SwoData = 0x1C,
    VendorBootConfig = 0x80
};

// "DAP_Transfer" and so on, for error texts; "DAP command" for an unknown ID.
const char *commandName(std::uint8_t id);

inline constexpr std::uint8_t kInfoPacketCount = 0xFE;
inline constexpr std::uint8_t kPortSwd = 1;
inline constexpr std::uint8_t kPortJtag = 2;
inline constexpr std::uint8_t kResetPin = 0x80;
inline constexpr std::uint32_t kPinWaitMicroseconds = 5000;

// DAP_Info: the answer's length byte and data, bounded by what arrived.
ProbeResult info(ProbeRecord &record, std::uint8_t id, std::vector<std::uint8_t> &data);
// DAP_Connect: 255 unless the probe took the port asked for.
ProbeResult connect(ProbeRecord &record, std::uint8_t port);
ProbeResult disconnect(ProbeRecord &record);
ProbeResult transferConfigure(ProbeRecord &record, std::uint8_t idleCycles, std::uint16_t waitRetries,
                              std::uint16_t matchRetries);
ProbeResult resetTarget(ProbeRecord &record);
// DAP_SWJ_Pins: the pin input byte.
ProbeResult swjPins(ProbeRecord &record, std::uint8_t output, std::uint8_t select, std::uint8_t &input);
ProbeResult swjClock(ProbeRecord &record, std::uint32_t hz);
// DAP_SWJ_Sequence of `bits` (1 to 256) bits taken from `data`, first bit first.
ProbeResult swjSequence(ProbeRecord &record, unsigned bits, std::span<const std::uint8_t> data);
ProbeResult swdConfigure(ProbeRecord &record, std::uint8_t configuration);

} // namespace quiver::drivers::dap
