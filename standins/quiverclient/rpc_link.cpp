/*
 * Implements the client side of a blocking request/reply protocol over one loopback TCP socket. An
 * exchange packs a request into a single buffer, sends it whole, reads a fixed-size header, checks
 * the length in it and then reads exactly that much payload. Since nothing in the stream marks
 * where a reply starts, a failure part way through closes the socket, and the caller must connect
 * again before the next exchange.
 */
#include "standins/quiverclient/rpc_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quiverclient {

namespace {

// A reply may wait for a script or a long queue run on the server.
constexpr int kReplyTimeoutMs = 60000;

} // namespace

std::uint32_t load32(const std::uint8_t *bytes)
{
    // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 does
    // not fit an int. Bytes 1C 00 00 00 give 28.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void store32(std::uint8_t *bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool RpcLink::connect(std::uint16_t port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // small requests, one at a time
    fd_ = fd;
    return true;
}

void RpcLink::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RpcLink::send_all(const std::uint8_t *bytes, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            closed_by_peer_ = sent < 0 && (errno == EPIPE || errno == ECONNRESET);
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool RpcLink::receive_all(std::uint8_t *bytes, std::size_t size)
{
    while (size > 0) {
        // The timeout starts afresh on each pass, so it limits the silence between pieces of a
        // reply, not the time for the whole reply.
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kReplyTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::recv(fd_, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // errno is meaningful only when recv returned -1; a result of 0 is the peer's orderly
            // end of stream.
            closed_by_peer_ = got == 0 || errno == ECONNRESET;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool RpcLink::exchange(const RpcRequest &request, RpcReply &reply)
{
    reply = RpcReply{};
    closed_by_peer_ = false;
    // Nothing has been sent yet, so a refused request leaves an open connection usable.
    if (fd_ < 0 || request.payload.size() > kMaxRequestPayload)
        return false;
    std::vector<std::uint8_t> bytes(kHeaderSize + request.payload.size());
    store32(&bytes[0], request.code);
    store32(&bytes[4], request.probe);
    for (int i = 0; i < 4; ++i)
        store32(&bytes[8 + 4 * i], request.params[i]);
    // The length word counts the header too: a 10-byte payload gives 38.
    store32(&bytes[24], static_cast<std::uint32_t>(bytes.size()));
    std::copy(request.payload.begin(), request.payload.end(), bytes.begin() + kHeaderSize);
    if (!send_all(bytes.data(), bytes.size())) {
        close();
        return false;
    }

    std::uint8_t header[kHeaderSize];
    if (!receive_all(header, sizeof header)) {
        close();
        return false;
    }
    const std::uint32_t length = load32(header + 24);
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. A length of 28
    // is a valid reply with no payload.
    if (length < kHeaderSize || length - kHeaderSize > kMaxReplyPayload) {
        close(); // the stream can no longer be followed
        return false;
    }
    reply.status = static_cast<std::uint8_t>(load32(header));
    // The results are words 1 to 5, at offsets 4 to 20; the length sits behind them at 24.
    for (int i = 0; i < 5; ++i)
        reply.results[i] = load32(header + 4 + 4 * i);
    reply.payload.resize(length - kHeaderSize);
    if (!receive_all(reply.payload.data(), reply.payload.size())) {
        close();
        return false;
    }
    return true;
}

} // namespace quiverclient
