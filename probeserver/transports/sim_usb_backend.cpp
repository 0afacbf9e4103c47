/*
 * Presents the simulated server's bulk devices through the UsbBackend interface. devices() fetches
 * the list over a temporary connection and remembers each device's serial number under its id;
 * open() needs that entry, so a listing has to come first. An opened device has a connection of
 * its own, on which string requests and bulk transfers become frames. An OUT transfer waits until
 * the server confirms the packet, while an IN transfer waits for an answer packet.
 */
#include "probeserver/transports/sim_usb_backend.h"

#include "probeserver/transports/sim_socket.h"

#include <algorithm>

namespace quiver::transports {

namespace {

// These frame types share one number space with SimSocket::Type, so a new value must differ from
// the ones there too.
constexpr std::uint8_t kUsbList = 0x0C;
constexpr std::uint8_t kUsbString = 0x0D;
constexpr std::uint8_t kUsbListReply = 0x8D;
constexpr std::uint8_t kUsbStringReply = 0x8E;
constexpr std::uint8_t kTaken = 0x8F;
constexpr std::uint8_t kUsbTransport = 4;
constexpr std::uint8_t kAccessRefused = 2;
constexpr int kListTimeoutMs = 2000;

class SimUsbHandle final : public UsbHandle
{
public:
    // Answers to packets in flight may arrive while a later packet waits to be taken.
    explicit SimUsbHandle(std::unique_ptr<SimSocket> socket) : socket_(std::move(socket))
    {
        // Without this, a PacketReply that arrives while bulkTransfer() waits for kTaken or
        // stringDescriptor() waits for its reply would be dropped, and the later IN transfer would
        // time out.
        socket_->keep(SimSocket::PacketReply);
    }

    // A simulated device has no kernel driver and no interface to claim, so these calls succeed
    // without asking the server.
    int detachKernelDriver(int) override { return 0; }
    int claimInterface(int) override { return 0; }
    void releaseInterface(int) override {}
    int stringDescriptor(std::uint8_t index, std::uint16_t language, std::span<std::uint8_t> buffer,
                         int milliseconds) override
    {
        // The request is the index followed by the language, low byte first: index 2 in language
        // 0x0409 is sent as 02 09 04.
        const std::vector<std::uint8_t> request = {index, static_cast<std::uint8_t>(language),
                                                   static_cast<std::uint8_t>(language >> 8)};
        if (!socket_->send(kUsbString, request))
            return -1;
        const auto reply = socket_->receive(kUsbStringReply, milliseconds);
        if (!reply || reply->empty())
            return -1;
        // Copies no more than the buffer holds and returns the number copied, not the full length
        // of the reply.
        const std::size_t n = std::min(reply->size(), buffer.size());
        std::copy_n(reply->begin(), n, buffer.begin());
        return static_cast<int>(n);
    }
    int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data, int milliseconds) override
    {
        // Bit 7 of the endpoint address gives the direction: 0x01 is OUT and 0x81 is IN. The rest
        // of the address is not sent to the server.
        if ((endpoint & 0x80) == 0) {
            if (!socket_->send(SimSocket::Packet, std::vector<std::uint8_t>(data.begin(), data.end())))
                return -1;
            // The device takes the packet, or the transfer times out.
            return socket_->receive(kTaken, milliseconds) ? static_cast<int>(data.size()) : -1;
        }
        const auto answer = socket_->receive(SimSocket::PacketReply, milliseconds);
        if (!answer)
            return -1;
        // One call uses up one whole answer; bytes that do not fit into data are not kept for the
        // next call.
        const std::size_t n = std::min(answer->size(), data.size());
        std::copy_n(answer->begin(), n, data.begin());
        return static_cast<int>(n);
    }

private:
    std::unique_ptr<SimSocket> socket_;
};

} // namespace

std::vector<UsbDeviceInfo> SimUsbBackend::devices()
{
    std::vector<UsbDeviceInfo> out;
    // Cleared before connecting, so after a failed listing open() finds no device rather than one
    // from an older list.
    serials_.clear();
    SimSocket socket;
    if (!socket.connect(socketPath_) || !socket.send(kUsbList, {}))
        return out;
    const auto reply = socket.receive(kUsbListReply, kListTimeoutMs);
    if (!reply || reply->empty())
        return out;
    const std::vector<std::uint8_t> &in = *reply;
    std::size_t pos = 1;
    // Both readers check the bounds and advance pos, which getText() shares. They return false at
    // the end of the reply, so calls can be chained with && or ||.
    auto u8 = [&](std::uint8_t &v) {
        if (pos >= in.size())
            return false;
        v = in[pos++];
        return true;
    };
    auto u16 = [&](std::uint16_t &v) {
        std::uint8_t lo = 0, hi = 0;
        if (!u8(lo) || !u8(hi))
            return false;
        v = static_cast<std::uint16_t>(lo | hi << 8);
        return true;
    };
    for (std::size_t n = 0; n < in[0]; ++n) {
        UsbDeviceInfo info;
        std::string serial;
        std::uint8_t interfaces = 0;
        // The order of these calls is the order of the fields in the reply, and evaluation stops
        // at the first one that fails. Reordering them would misread the record.
        if (!u8(info.bus) || !u8(info.address) || !u16(info.vendorId) || !u16(info.productId) ||
            !u16(info.releaseNumber) || !u8(info.deviceClass) || !u8(info.manufacturerIndex) ||
            !u8(info.productIndex) || !u8(info.serialIndex) || !getText(in, pos, serial) || !u8(interfaces))
            break;
        bool whole = true;
        for (std::uint8_t i = 0; i < interfaces && whole; ++i) {
            UsbAltSetting setting;
            // This in hides the reply of the same name inside the loop; u8 and u16 captured the
            // outer one and still read from the reply.
            UsbEndpoint in{}, outEp{};
            whole = u8(setting.interfaceNumber) && u8(setting.interfaceClass) && u8(in.address) && u8(outEp.address) &&
                    u16(in.maxPacketSize);
            // The reply has no attributes and only one packet size per interface, so both
            // endpoints are marked as bulk (2) and share that size.
            in.attributes = outEp.attributes = 2;
            outEp.maxPacketSize = in.maxPacketSize;
            setting.endpoints = {in, outEp};
            info.settings.push_back(setting);
        }
        // A record cut off among its interfaces is dropped whole, and the devices decoded before
        // it are still returned.
        if (!whole)
            break;
        // Bus 1, address 5 gives 0x0105. open() uses this value as the key into serials_, so it
        // must be unique within a listing.
        info.id = static_cast<std::uint64_t>(info.bus) << 8 | info.address;
        serials_[info.id] = serial;
        out.push_back(std::move(info));
    }
    return out;
}

std::unique_ptr<UsbHandle> SimUsbBackend::open(const UsbDeviceInfo &device, OpenResult &result)
{
    result = OpenResult::Failed;
    const auto serial = serials_.find(device.id);
    if (serial == serials_.end())
        return nullptr;
    auto socket = std::make_unique<SimSocket>();
    if (!socket->connect(socketPath_))
        return nullptr;
    std::vector<std::uint8_t> request = {kUsbTransport};
    putText(request, serial->second);
    if (!socket->send(SimSocket::Open, request))
        return nullptr;
    const auto reply = socket->receive(SimSocket::OpenReply, kListTimeoutMs);
    if (!reply || reply->empty())
        return nullptr;
    // A status of 0 means opened. kAccessRefused is passed on as its own result, and other values
    // count as Failed.
    if ((*reply)[0] != 0) {
        result = (*reply)[0] == kAccessRefused ? OpenResult::AccessRefused : OpenResult::Failed;
        return nullptr;
    }
    result = OpenResult::Opened;
    return std::make_unique<SimUsbHandle>(std::move(socket));
}

} // namespace quiver::transports
