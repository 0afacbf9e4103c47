/*
 * Sends requests to the simulator over a Unix stream socket and waits for the matching replies.
 * Each public request encodes its payload, passes it to sendFrame and hands the expected reply
 * type to receive, which feeds socket bytes to the frame reader until such a frame comes out. They
 * share one descriptor, which connect must open first; a failed send or a closed stream sets it
 * back to -1, and later requests then fail without touching the socket.
 */
#include "tests/targetsim/sim_client.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TargetSim {

using namespace Protocol;

SimClient::~SimClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SimClient::connect(const std::string &path)
{
    sockaddr_un addr{};
    // The path needs room for its terminating zero too, so a length equal to the array size is
    // refused.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool SimClient::sendFrame(uint8_t type, const Bytes &payload)
{
    if (fd_ < 0)
        return false;
    const Bytes out = encode({type, payload});
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test process. A send may take only part of the frame, so the loop goes on from the bytes
        // already sent.
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd_); // the server went away
            fd_ = -1;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::optional<Frame> SimClient::receive(uint8_t type, int timeoutMs)
{
    while (true) {
        // Buffered frames come before polling: one read can bring several, and the poll would wait
        // for bytes that are already here.
        if (auto f = reader_.next()) {
            if (f->type == type)
                return f;
            continue; // a late answer of an earlier request
        }
        if (reader_.error() || fd_ < 0)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        uint8_t buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return std::nullopt;
        }
        reader_.feed(buffer, static_cast<size_t>(n));
    }
}

std::optional<std::vector<DeviceListing>> SimClient::list(int timeoutMs)
{
    if (!sendFrame(List, {}))
        return std::nullopt;
    auto f = receive(ListReply, timeoutMs);
    if (!f || f->payload.empty())
        return std::nullopt;
    const Bytes &in = f->payload;
    std::vector<DeviceListing> out;
    // Byte 0 is the device count; the records start right after it and vary in length with their
    // texts.
    size_t pos = 1;
    for (unsigned i = 0; i < in[0]; ++i) {
        DeviceListing d;
        // The fixed part of a record is 8 bytes (1 + 2 + 2 + 2 + 1); getString checks the three
        // texts and moves pos past each.
        if (pos + 8 > in.size())
            return std::nullopt;
        d.transport = in[pos];
        d.vendorId = getLe16(&in[pos + 1]);
        d.productId = getLe16(&in[pos + 3]);
        d.packetSize = getLe16(&in[pos + 5]);
        d.interfaceNumber = in[pos + 7];
        pos += 8;
        if (!getString(in, pos, d.serial) || !getString(in, pos, d.manufacturer) || !getString(in, pos, d.product))
            return std::nullopt;
        out.push_back(d);
    }
    return out;
}

OpenStatus SimClient::open(uint8_t transport, const std::string &serial, uint16_t *packetSize, int timeoutMs)
{
    Bytes payload{transport};
    putString(payload, serial);
    if (!sendFrame(Open, payload))
        return BadRequest;
    auto f = receive(OpenReply, timeoutMs);
    // One status byte and a 16-bit packet size make 3 bytes. The size is handed out whatever the
    // status says.
    if (!f || f->payload.size() < 3)
        return BadRequest;
    if (packetSize != nullptr)
        *packetSize = getLe16(&f->payload[1]);
    return static_cast<OpenStatus>(f->payload[0]);
}

std::optional<Bytes> SimClient::transact(const Bytes &command, int timeoutMs)
{
    if (!sendFrame(Packet, command))
        return std::nullopt;
    auto f = receive(PacketReply, timeoutMs);
    if (!f)
        return std::nullopt;
    return f->payload;
}

std::optional<std::string> SimClient::control(const std::string &line, int timeoutMs)
{
    Bytes payload;
    putString(payload, line);
    if (!sendFrame(Control, payload))
        return std::nullopt;
    auto f = receive(ControlReply, timeoutMs);
    if (!f)
        return std::nullopt;
    std::string text;
    size_t pos = 0;
    if (!getString(f->payload, pos, text))
        return std::nullopt;
    return text;
}

} // namespace TargetSim
