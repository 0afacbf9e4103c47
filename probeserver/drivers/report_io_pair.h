#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quiver::drivers {

inline constexpr int kAnswerTimeoutMs = 2000;

// The raw write and read calls of an open probe device (HID or bulk).
class PacketChannel
{
public:
    virtual ~PacketChannel() = default;
    // Bytes written, or -1.
    virtual int write(std::span<const std::uint8_t> bytes) = 0;
    // Bytes read into `buffer` (no report-ID byte), 0 on time-out, -1 on error.
    virtual int read(std::span<std::uint8_t> buffer, int milliseconds) = 0;
};

// How one command packet goes out and its answer comes back. `command`
// holds the report-ID byte then the packet; `answer` receives the packet.
class ReportIoPair
{
public:
    virtual ~ReportIoPair() = default;
    virtual bool write(std::span<const std::uint8_t> command, std::size_t packetSize) = 0;
    // Answer bytes received; 0 means failure.
    virtual std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) = 0;
};

// HID: the whole report with its ID byte goes out; exactly one packet must come back.
class HidReportIoPair final : public ReportIoPair
{
public:
    explicit HidReportIoPair(PacketChannel &channel) : channel_(channel) {}
    bool write(std::span<const std::uint8_t> command, std::size_t packetSize) override;
    std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) override;

private:
    PacketChannel &channel_;
};

// Bulk: the packet goes out without the report-ID byte; any non-empty answer counts.
class BulkReportIoPair final : public ReportIoPair
{
public:
    explicit BulkReportIoPair(PacketChannel &channel) : channel_(channel) {}
    bool write(std::span<const std::uint8_t> command, std::size_t packetSize) override;
    std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) override;

private:
    PacketChannel &channel_;
};

} // namespace quiver::drivers
