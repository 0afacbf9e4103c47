#pragma once

#include "probeserver/transports/hid_backend.h"

#include <cstdint>
#include <memory>

namespace quiver::transports {

// Command buffers hold a report-ID byte and at most this many packet bytes.
inline constexpr std::size_t kMaxPacketSize = 1024;
inline constexpr int kCommandReadTimeoutMs = 2000;

// An open HID probe with the rules the server adds to the library.
class HidTransport
{
public:
    explicit HidTransport(std::unique_ptr<HidDevice> device) : device_(std::move(device)) {}

    // Pads a short report with zeros to the output report length.
    int write(std::span<const std::uint8_t> report);
    // Reads one report; a leading report ID 0 is not part of the data returned.
    int read(std::span<std::uint8_t> buffer, int milliseconds);
    // Input report length with bit 0 cleared, never above kMaxPacketSize.
    std::uint32_t packetSize() const;

    HidDevice &device() { return *device_; }

private:
    std::unique_ptr<HidDevice> device_;
};

// Packet size for an input report length: bit 0 cleared, clamped.
std::uint32_t packetSizeForInputReport(std::size_t inputReportLength);

// The product text of a listed device: string descriptor 2 for the maker's
// own vendor ID (read by opening the device), else the library's product string.
std::u16string productText(HidBackend &backend, const HidDeviceEntry &entry, std::uint16_t makerVendorId);

// A text cut to fit `cells` characters with its terminator.
std::u16string truncated(std::u16string text, std::size_t cells);
std::string truncated(std::string text, std::size_t cells);

} // namespace quiver::transports
