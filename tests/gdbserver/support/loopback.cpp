#include "tests/gdbserver/support/loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gdbtest {

sockaddr_in loopback_address(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Port 0 lets the system choose; getsockname() then writes the chosen port into the same
    // address. It is no longer reserved after the close.
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : -1;
}

int try_connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback_address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    // Saved first, since close() may change errno.
    const int error = errno;
    ::close(fd);
    return -error;
}

int connect_when_listening(int port)
{
    for (int attempt = 0; attempt < 20000; ++attempt) {
        const int fd = try_connect(port);
        if (fd >= 0)
            return fd;
        ::sched_yield();
        ::usleep(1000);
    }
    return -1;
}

} // namespace gdbtest
