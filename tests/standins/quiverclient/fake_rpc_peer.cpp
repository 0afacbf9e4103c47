/*
 * Runs a small TCP server on a background thread, which takes clients one after another and
 * answers their requests in order. A request is a 28-byte header of little-endian words (code,
 * probe, four parameters, total length) plus a payload; a reply has a status, five results, its
 * length and a payload. Test threads set the behaviour and read the records through methods that
 * share one mutex with the serving thread. A client has to disconnect before the peer is
 * destroyed, because the destructor waits for the connection being served.
 */
#include "tests/standins/quiverclient/fake_rpc_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quiver::test {

namespace {

std::uint32_t load32(const std::uint8_t *b)
{
    // The last byte is widened to unsigned first: shifted as an int, a value of 0x80 or more would
    // reach the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void put32(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool read_exactly(int fd, std::uint8_t *bytes, std::size_t size)
{
    while (size > 0) {
        // TCP may deliver a message in pieces, so this repeats until all bytes are there; a closed
        // connection or an error gives false.
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> words_payload(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        put32(bytes, w);
    return bytes;
}

FakeRpcPeer::FakeRpcPeer()
{
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname reports it.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(listen_fd_, 4) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("fake peer cannot listen");
    port_ = ntohs(address.sin_port);
    responder_ = [](const RecordedRequest &) { return ScriptedReply{}; };
    // Started last, since the thread uses the socket and the responder at once.
    thread_ = std::thread([this] { serve(); });
}

FakeRpcPeer::~FakeRpcPeer()
{
    {
        std::lock_guard guard(lock_);
        if (listen_fd_ >= 0)
            ::shutdown(listen_fd_, SHUT_RDWR); // wakes the serving thread
    }
    thread_.join();
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
}

void FakeRpcPeer::close_at_once(int count, bool then_stop)
{
    std::lock_guard guard(lock_);
    closing_ = count;
    stop_after_closing_ = then_stop;
}

int FakeRpcPeer::connections()
{
    std::lock_guard guard(lock_);
    return connections_;
}

void FakeRpcPeer::respond_with(Responder responder)
{
    std::lock_guard guard(lock_);
    responder_ = std::move(responder);
}

std::vector<RecordedRequest> FakeRpcPeer::requests()
{
    std::lock_guard guard(lock_);
    return requests_;
}

void FakeRpcPeer::clear()
{
    std::lock_guard guard(lock_);
    requests_.clear();
}

void FakeRpcPeer::serve()
{
    for (;;) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) < 0)
            return;
        if (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if (!(waiting.revents & POLLIN))
            continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        bool close_now = false;
        bool stop = false;
        {
            std::lock_guard guard(lock_);
            ++connections_;
            if (closing_ != 0) {
                close_now = true;
                // A negative count stays as it is and closes every connection; a positive one runs
                // down to 0.
                closing_ -= closing_ > 0 ? 1 : 0;
                stop = closing_ == 0 && stop_after_closing_;
            }
        }
        if (!close_now)
            serve_connection(fd); // one client at a time, as the library makes one connection
        ::close(fd);
        if (stop) {
            std::lock_guard guard(lock_);
            ::close(listen_fd_);
            // Tells the destructor that there is no socket left to shut down or close.
            listen_fd_ = -1;
            return;
        }
    }
}

void FakeRpcPeer::serve_connection(int fd)
{
    for (;;) {
        std::uint8_t header[28];
        if (!read_exactly(fd, header, sizeof header))
            return;
        RecordedRequest request;
        request.code = load32(header);
        request.probe = load32(header + 4);
        for (int i = 0; i < 4; ++i)
            request.params[i] = load32(header + 8 + 4 * i);
        request.length = load32(header + 24);
        // The length includes the header, so it is checked before 28 is subtracted; 43 means 15
        // payload bytes.
        if (request.length < 28 || request.length > 28 + 16384)
            return;
        request.payload.resize(request.length - 28);
        if (!read_exactly(fd, request.payload.data(), request.payload.size()))
            return;
        Responder responder;
        {
            std::lock_guard guard(lock_);
            // Recorded before the reply goes out, so a test finds the request once its client call
            // has returned. The responder is copied to run without the lock.
            requests_.push_back(request);
            responder = responder_;
        }
        const ScriptedReply reply = responder(request);
        std::vector<std::uint8_t> bytes;
        put32(bytes, reply.status);
        for (std::uint32_t r : reply.results)
            put32(bytes, r);
        put32(bytes,
              reply.length_override ? reply.length_override : static_cast<std::uint32_t>(28 + reply.payload.size()));
        bytes.insert(bytes.end(), reply.payload.begin(), reply.payload.end());
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            return;
    }
}

} // namespace quiver::test
