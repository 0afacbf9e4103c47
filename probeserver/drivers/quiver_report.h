#pragma once

#include "probeserver/common/probe_result.h"
#include "probeserver/drivers/probe_record.h"

#include <cstdint>
#include <span>

// Command reports of Quiver-protocol probes: report ID 0, the command code
// and its parameters, always sent as a whole report; one reply report back.
namespace quiver::drivers::qv {

using probe::ProbeResult;

enum Command : std::uint8_t {
    SwdConnect = 0x01,
    JtagConnect = 0x02,
    ReadDpAp = 0x03,
    WriteDpAp = 0x04,
    ClearErrors = 0x05,
    HoldReset = 0x06,
    TimedReset = 0x07,
    RepeatWrite = 0x08,
    RepeatRead = 0x09,
    WireDisconnect = 0x0B,
    Transfers = 0x0E,
    SetSpeed = 0x0F,
    GetSpeed = 0x10,
    Diagnostics = 0x11,
    RawRead = 0x12,
    CountTaps = 0x16,
    ProbeTime = 0x19,
    ReadId = 0x1A,
    Version = 0x1B,
    SetIdleCycles = 0x1C,
    GetIdleCycles = 0x1D
};

// "Quiver SWD connect" and so on, for error texts.
const char *commandName(std::uint8_t code);

inline constexpr std::uint8_t kWireOk = 1;
// Bytes of a report around its words: what limits words per repeat command
// and reads per batch to (packet size - 10) / 4.
inline constexpr std::uint32_t kFramingBytes = 10;
inline constexpr std::size_t kDiagnosticsBytes = 44;

// Words one repeat command or one batch reply carries.
constexpr std::uint32_t wordsPerReport(std::uint32_t packetSize)
{
    return packetSize > kFramingBytes ? (packetSize - kFramingBytes) / 4 : 0;
}

// Builds one request in the record's command buffer, sends it and reads the
// reply into the record's answer buffer.
class Report
{
public:
    Report(ProbeRecord &record, std::uint8_t code);

    void put8(std::uint32_t value);
    void put16(std::uint32_t value);
    void put32(std::uint32_t value);
    // Overwrites two bytes already put (offset counts from the code).
    void set16(std::size_t offset, std::uint32_t value);
    // Bytes after the report ID so far, the code included.
    std::size_t size() const { return length_; }

    // 131 when the report cannot go out, the reply is not exactly one packet
    // or, with `echoed`, its first byte is not the command code.
    ProbeResult exchange(bool echoed);

    // Reply access, bounded by the bytes received (0 beyond them).
    std::uint8_t byte(std::size_t at) const;
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    // Up to `count` reply bytes from `from`.
    std::span<const std::uint8_t> bytes(std::size_t from, std::size_t count) const;

    // 5 unless reply byte `at` is the wire's OK answer.
    ProbeResult wireAnswer(std::size_t at) const;
    // 255 unless reply byte `at` is 0.
    ProbeResult statusByte(std::size_t at) const;

private:
    ProbeRecord &record_;
    std::uint8_t code_;
    std::size_t length_ = 1;
    bool fits_ = true;
};

// Runs a command whose reply echoes the code and carries status 0 in [1].
ProbeResult plainCommand(Report &report);

} // namespace quiver::drivers::qv
