/*
 * Lists the bulk USB interfaces that fit a probe table row and opens one of them by path as a
 * packet channel. Listing copies what the enumeration reports into device entries and then frees
 * the enumeration, so the entries stay valid on their own. Opening wraps the raw handle in a
 * channel object that owns it, and reports the packet size the caller needs before it can use the
 * channel.
 */
#include "probeserver/probes/bulk_devices.h"

#include "probeserver/transports/hid_transport.h"
#include "probeserver/transports/winusb.h"

#include <algorithm>

namespace quiver::probes {

namespace {

class BulkDevice final : public drivers::PacketChannel
{
public:
    explicit BulkDevice(winusb_device *device) : device_(device) {}
    ~BulkDevice() override { winusb_close(device_); }
    BulkDevice(const BulkDevice &) = delete;
    BulkDevice &operator=(const BulkDevice &) = delete;

    int write(std::span<const std::uint8_t> bytes) override
    {
        return winusb_write(device_, bytes.data(), bytes.size());
    }
    int read(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        const int got = winusb_read_timeout(device_, buffer.data(), buffer.size(), milliseconds);
        return got < 0 ? 0 : got; // a time-out reads nothing
    }
    std::uint32_t packetSize() const
    {
        const int size = winusb_get_packet_in_size(device_);
        // A size of zero or below becomes 0, which ProbeManager::open() refuses as
        // kZeroPacketSize; a large one is capped at kMaxPacketSize.
        return size > 0 ? std::min<std::uint32_t>(static_cast<std::uint32_t>(size), transports::kMaxPacketSize) : 0;
    }

private:
    winusb_device *device_;
};

std::u16string textOf(const char16_t *text)
{
    // A null pointer cannot build a string, so a text the device lacks becomes empty.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

std::vector<transports::HidDeviceEntry> listBulkDevices(const ProbeTableRow &row)
{
    std::vector<transports::HidDeviceEntry> entries;
    winusb_device_info *devices = winusb_enumerate(row.vendorId, row.productId);
    for (const winusb_device_info *d = devices; d != nullptr; d = d->next) {
        // An interface number of -1 turns into 0xFFFFFFFF here, so it does not fit a row that
        // names interface 0.
        if (!row.anyInterface() && static_cast<std::uint32_t>(d->interface_number) != row.interfaceNumber)
            continue;
        if (!row.anyRelease() && d->release_number != row.releaseNumber)
            continue;
        transports::HidDeviceEntry entry;
        entry.path = d->path;
        entry.vendorId = d->vendor_id;
        entry.productId = d->product_id;
        entry.serialNumber = textOf(d->serial_number);
        entry.releaseNumber = d->release_number;
        entry.manufacturer = textOf(d->manufacturer_string);
        entry.product = textOf(d->product_string);
        entry.interfaceNumber = d->interface_number;
        entries.push_back(std::move(entry));
    }
    winusb_free_enumeration(devices);
    return entries;
}

std::unique_ptr<drivers::PacketChannel> openBulkDevice(const std::string &path, std::uint32_t &packetSize)
{
    // Set before the open, so that a failure leaves 0 and not the caller's old value.
    packetSize = 0;
    winusb_device *device = winusb_open_path(path.c_str());
    if (device == nullptr)
        return nullptr;
    auto channel = std::make_unique<BulkDevice>(device);
    packetSize = channel->packetSize();
    return channel;
}

} // namespace quiver::probes
