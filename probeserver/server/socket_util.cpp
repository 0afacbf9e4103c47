/*
 * Wraps POSIX sockets, giving descriptors and address lists a single owner and hiding interrupted
 * calls. An empty owner holds -1 or null, so closing it again does nothing. The wait and send
 * loops retry on EINTR and report other failures through their return values, leaving errno for
 * the caller.
 */
#include "probeserver/server/socket_util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quiver::server {

Socket &Socket::operator=(Socket &&other) noexcept
{
    // Without this test, self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int Socket::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

AddressList::~AddressList()
{
    if (list_)
        freeaddrinfo(list_);
}

int AddressList::resolvePassive(const std::string &address, const std::string &service)
{
    // A repeated call frees the earlier result, so pointers obtained from first() before it are no
    // longer valid.
    if (list_) {
        freeaddrinfo(list_);
        list_ = nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Addresses are given as numbers: a name would wait on the resolver.
    hints.ai_flags = AI_PASSIVE | (address.empty() ? 0 : AI_NUMERICHOST);
    return getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &list_);
}

WaitResult waitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        // Each retry after a signal starts the full timeout again. A positive result also covers
        // hang-up and error, which are left for the caller's next operation on the descriptor to
        // reveal.
        const int rc = poll(&entry, 1, timeoutMs);
        if (rc > 0)
            return WaitResult::Ready;
        if (rc == 0)
            return WaitResult::TimedOut;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
}

bool sendAll(int fd, const void *data, std::size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendWithin(int fd, const void *data, std::size_t size, int stallLimitMs)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_DONTWAIT makes a full send buffer fail with EAGAIN instead of blocking, so poll can
        // apply the limit. MSG_NOSIGNAL turns a broken connection into an error return rather than
        // SIGPIPE.
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        // The limit covers one stall, not the whole send: at 3000 ms, a peer that makes room every
        // 2 s is kept however long the transfer takes.
        const int ready = poll(&entry, 1, stallLimitMs);
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return true;
}

bool peerClosed(int fd)
{
    // POLLRDHUP also fires when the peer has only shut down its sending side, so a half-closed
    // client counts as gone.
    pollfd entry{fd, POLLRDHUP, 0};
    while (poll(&entry, 1, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string peerName(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return "unknown peer";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

} // namespace quiver::server
