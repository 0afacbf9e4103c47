/*
 * Adapts raw HID reports to the packets the server works with. Outgoing reports are padded to the
 * device's length, incoming ones lose a zero report ID, and the packet size offered to callers is
 * clamped. The free functions choose a product text and cut texts to fixed sizes.
 */
#include "probeserver/transports/hid_transport.h"

#include <algorithm>
#include <vector>

namespace quiver::transports {

int HidTransport::write(std::span<const std::uint8_t> report)
{
    const std::size_t length = device_->outputReportLength();
    // With a length of 65, a 10-byte report gains 55 zeros; a longer report, or any report when
    // the length is unknown (0), goes out unchanged.
    if (report.size() >= length)
        return device_->write(report);
    std::vector<std::uint8_t> padded(length, 0);
    std::copy(report.begin(), report.end(), padded.begin());
    return device_->write(padded);
}

int HidTransport::read(std::span<std::uint8_t> buffer, int milliseconds)
{
    // The extra byte holds the report ID, so a 64-byte buffer can still receive 64 data bytes.
    std::vector<std::uint8_t> report(std::max(device_->inputReportLength(), buffer.size() + 1));
    const int got = device_->readReport(report, milliseconds);
    if (got <= 0)
        return got;
    std::size_t first = 0;
    std::size_t size = static_cast<std::size_t>(got);
    // A nonzero ID belongs to a numbered report and stays as the first byte returned.
    if (report[0] == 0) {
        first = 1;
        --size;
    }
    size = std::min(size, buffer.size());
    std::copy_n(report.begin() + static_cast<std::ptrdiff_t>(first), size, buffer.begin());
    return static_cast<int>(size);
}

std::uint32_t HidTransport::packetSize() const
{
    return packetSizeForInputReport(device_->inputReportLength());
}

// For example, 65 gives 64, 64 stays 64, and anything from 1025 up gives 1024.
std::uint32_t packetSizeForInputReport(std::size_t inputReportLength)
{
    // A device may claim any length; the command buffers hold kMaxPacketSize.
    const std::size_t size = std::min(inputReportLength & ~std::size_t{1}, kMaxPacketSize);
    return static_cast<std::uint32_t>(size);
}

std::u16string productText(HidBackend &backend, const HidDeviceEntry &entry, std::uint16_t makerVendorId)
{
    if (makerVendorId == 0 || entry.vendorId != makerVendorId)
        return entry.product;
    if (std::unique_ptr<HidDevice> device = backend.open(entry.path)) {
        if (std::optional<std::u16string> text = device->indexedString(2))
            return *text;
    }
    return entry.product;
}

std::u16string truncated(std::u16string text, std::size_t cells)
{
    // One cell is kept for the terminator, so 4 cells cut "hello" to "hel". Zero cells means no
    // limit; testing that first keeps cells - 1 from wrapping around.
    if (cells > 0 && text.size() > cells - 1)
        text.resize(cells - 1);
    return text;
}

std::string truncated(std::string text, std::size_t cells)
{
    if (cells > 0 && text.size() > cells - 1)
        text.resize(cells - 1);
    return text;
}

} // namespace quiver::transports
