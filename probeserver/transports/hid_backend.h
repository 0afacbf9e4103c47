#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quiver::transports {

// One listed HID device, as the library gives it.
struct HidDeviceEntry {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::u16string serialNumber;
    std::uint16_t releaseNumber = 0;
    std::u16string manufacturer;
    std::u16string product;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::int32_t interfaceNumber = -1; // -1 when the path has no interface part
};

// An open HID device.
class HidDevice
{
public:
    virtual ~HidDevice() = default;

    // `report` starts with the report ID (0 for devices without numbered
    // reports). Bytes written, or -1.
    virtual int write(std::span<const std::uint8_t> report) = 0;
    // One input report, its report-ID byte first. Bytes, 0 on time-out, -1 on error.
    virtual int readReport(std::span<std::uint8_t> buffer, int milliseconds) = 0;
    virtual std::optional<std::u16string> indexedString(int index) = 0;
    // Report lengths with the report-ID byte; 0 when unknown.
    virtual std::size_t inputReportLength() const = 0;
    virtual std::size_t outputReportLength() const = 0;
};

// The HID library: listing devices and opening them by path.
class HidBackend
{
public:
    virtual ~HidBackend() = default;

    // False when the library cannot be used; then nothing is listed or opened.
    virtual bool initialise() = 0;
    // Present devices with these IDs (0 = any), in the system's order.
    virtual std::vector<HidDeviceEntry> enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    virtual std::unique_ptr<HidDevice> open(const std::string &path) = 0;
};

// The simulated-device backend when QUIVER_SIM_SOCKET names a socket, else
// the system's HID library.
std::unique_ptr<HidBackend> makeHidBackend();

} // namespace quiver::transports
