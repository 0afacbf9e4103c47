#pragma once

#include "probeserver/common/error_text.h"

#include <cstddef>
#include <string>

struct addrinfo;
struct sockaddr;

namespace quiver::server {

// Owns one socket descriptor.
class Socket
{
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket &&other) noexcept : fd_(other.release()) {}
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() { close(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void close();

private:
    int fd_ = -1;
};

// Owns the result of getaddrinfo.
class AddressList
{
public:
    AddressList() = default;
    AddressList(const AddressList &) = delete;
    AddressList &operator=(const AddressList &) = delete;
    ~AddressList();

    // Resolves a passive IPv4 stream address (numeric, or empty for any);
    // returns 0 or a getaddrinfo error.
    int resolvePassive(const std::string &address, const std::string &service);
    const addrinfo *first() const { return list_; }

private:
    addrinfo *list_ = nullptr;
};

enum class WaitResult { Ready, TimedOut, Failed };

// Waits until the descriptor is readable (or a listening socket has a connection).
WaitResult waitReadable(int fd, int timeoutMs);

// Sends every byte, repeating partial sends; false when a send fails.
bool sendAll(int fd, const void *data, std::size_t size);

// How long a client may leave sent bytes untaken before it is dropped.
inline constexpr int kSendStallLimitMs = 3000;

// Sends every byte; false when a send fails or the peer takes no byte for
// `stallLimitMs` (errno is then ETIMEDOUT), so a client that stops reading
// cannot hold its session's thread for ever.
bool sendWithin(int fd, const void *data, std::size_t size, int stallLimitMs = kSendStallLimitMs);

// True when the peer has closed the connection (or it failed); data waiting
// to be read does not count.
bool peerClosed(int fd);

// "a.b.c.d:port" of the connection's peer, or "unknown peer".
std::string peerName(int fd);

} // namespace quiver::server
