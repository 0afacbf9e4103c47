/*
 * Presents the simulated server's HID devices through the HidBackend interface. Enumeration uses a
 * short-lived connection, while open() makes a new one, looks up the product name on it, asks for
 * the device by serial number and hands the socket to the returned device. From then on reports
 * travel as Packet and PacketReply frames. Callers see reports with a leading report-ID byte,
 * which is removed before sending and added again on reading.
 */
#include "probeserver/transports/sim_hid_backend.h"

#include "probeserver/transports/sim_socket.h"

#include <algorithm>

namespace quiver::transports {

namespace {

constexpr std::uint8_t kHidTransport = 1;
constexpr int kListTimeoutMs = 2000;
constexpr char kPathPrefix[] = "sim-hid:";
// What a CMSIS-DAP HID interface reports for itself.
constexpr std::uint16_t kVendorUsagePage = 0xFF00;
constexpr std::uint16_t kReleaseNumber = 0x0100;

// packetSize is the device's packet length without the report-ID byte.
struct Listing {
    HidDeviceEntry entry;
    std::uint16_t packetSize = 0;
};

// Asks for the list on a connected socket and decodes the reply: a count byte, then per device
// eight fixed bytes and three texts. A failed request or an empty reply gives no devices; a reply
// that ends early gives those decoded before the break.
std::vector<Listing> listDevices(SimSocket &socket)
{
    std::vector<Listing> devices;
    if (!socket.send(SimSocket::List, {}))
        return devices;
    const std::optional<std::vector<std::uint8_t>> reply = socket.receive(SimSocket::ListReply, kListTimeoutMs);
    if (!reply || reply->empty())
        return devices;
    const std::vector<std::uint8_t> &in = *reply;
    std::size_t pos = 1;
    for (std::size_t n = 0; n < in[0]; ++n) {
        if (pos + 8 > in.size())
            break;
        const std::uint8_t transport = in[pos];
        Listing listing;
        // Numbers are little-endian: bytes 0x34 0x12 give 0x1234.
        listing.entry.vendorId = static_cast<std::uint16_t>(in[pos + 1] | in[pos + 2] << 8);
        listing.entry.productId = static_cast<std::uint16_t>(in[pos + 3] | in[pos + 4] << 8);
        listing.packetSize = static_cast<std::uint16_t>(in[pos + 5] | in[pos + 6] << 8);
        listing.entry.interfaceNumber = in[pos + 7];
        pos += 8;
        std::string serial, manufacturer, product;
        // The texts are read before the transport is checked, because their lengths decide where
        // the next record starts. Skipping a device of another transport earlier would leave pos
        // in the middle of its record.
        if (!getText(in, pos, serial) || !getText(in, pos, manufacturer) || !getText(in, pos, product))
            break;
        if (transport != kHidTransport)
            continue;
        listing.entry.path = kPathPrefix + serial;
        listing.entry.serialNumber = utf16FromUtf8(serial);
        listing.entry.manufacturer = utf16FromUtf8(manufacturer);
        listing.entry.product = utf16FromUtf8(product);
        listing.entry.usagePage = kVendorUsagePage;
        listing.entry.usage = 1;
        listing.entry.releaseNumber = kReleaseNumber;
        devices.push_back(std::move(listing));
    }
    return devices;
}

// Owns its connection, so destroying the device closes the socket. PacketReply is the only type
// awaited here, so no keep() is needed: answers are not passed over while waiting for something
// else.
class SimHidDevice final : public HidDevice
{
public:
    SimHidDevice(std::unique_ptr<SimSocket> socket, std::uint16_t packetSize, std::u16string product)
        : socket_(std::move(socket)), packetSize_(packetSize), product_(std::move(product))
    {
    }

    int write(std::span<const std::uint8_t> report) override
    {
        if (report.empty())
            return -1;
        // The report ID is the system's framing, not part of the command.
        if (!socket_->send(SimSocket::Packet, std::vector<std::uint8_t>(report.begin() + 1, report.end())))
            return -1;
        // The count includes the report-ID byte that was not sent: a 65-byte report sends 64 bytes
        // and returns 65.
        return static_cast<int>(report.size());
    }

    int readReport(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        const std::optional<std::vector<std::uint8_t>> answer = socket_->receive(SimSocket::PacketReply, milliseconds);
        if (!answer)
            return 0;
        if (buffer.empty())
            return 0;
        buffer[0] = 0; // reports without numbers arrive with report ID 0
        // One byte of the buffer is taken by the report ID. A 64-byte answer fills a 65-byte
        // buffer and returns 65; in a smaller buffer the end of the answer is cut off.
        const std::size_t size = std::min(answer->size(), buffer.size() - 1);
        std::copy_n(answer->begin(), size, buffer.begin() + 1);
        return static_cast<int>(size + 1);
    }

    std::optional<std::u16string> indexedString(int index) override
    {
        if (index == 2)
            return product_;
        return std::nullopt;
    }

    // One more than the packet size for the report-ID byte, matching what write() and readReport()
    // count: packets of 64 give 65.
    std::size_t inputReportLength() const override { return packetSize_ + 1u; }
    std::size_t outputReportLength() const override { return packetSize_ + 1u; }

private:
    std::unique_ptr<SimSocket> socket_;
    std::uint16_t packetSize_;
    std::u16string product_;
};

} // namespace

std::vector<HidDeviceEntry> SimHidBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidDeviceEntry> entries;
    SimSocket socket;
    if (!socket.connect(socketPath_))
        return entries;
    for (Listing &listing : listDevices(socket)) {
        // A vendor or product ID of 0 matches any device.
        if ((vendorId == 0 || listing.entry.vendorId == vendorId) &&
            (productId == 0 || listing.entry.productId == productId))
            entries.push_back(std::move(listing.entry));
    }
    return entries;
}

std::unique_ptr<HidDevice> SimHidBackend::open(const std::string &path)
{
    if (!path.starts_with(kPathPrefix))
        return nullptr;
    // sizeof counts the terminating null, hence the minus 1: the prefix has 8 characters, so
    // "sim-hid:A1" leaves "A1".
    const std::string serial = path.substr(sizeof kPathPrefix - 1);
    auto socket = std::make_unique<SimSocket>();
    if (!socket->connect(socketPath_))
        return nullptr;
    std::u16string product;
    // This only fetches the product name for indexedString(). A path missing from the list leaves
    // the name empty, and the server's answer to the Open request still decides whether opening
    // succeeds.
    for (const Listing &listing : listDevices(*socket)) {
        if (listing.entry.path == path)
            product = listing.entry.product;
    }
    std::vector<std::uint8_t> request = {kHidTransport};
    putText(request, serial);
    if (!socket->send(SimSocket::Open, request))
        return nullptr;
    const std::optional<std::vector<std::uint8_t>> reply = socket->receive(SimSocket::OpenReply, kListTimeoutMs);
    // The reply must hold a status byte, 0 for success, and the packet size in two bytes, low byte
    // first.
    if (!reply || reply->size() < 3 || (*reply)[0] != 0)
        return nullptr;
    const std::uint16_t packetSize = static_cast<std::uint16_t>((*reply)[1] | (*reply)[2] << 8);
    return std::make_unique<SimHidDevice>(std::move(socket), packetSize, std::move(product));
}

} // namespace quiver::transports
