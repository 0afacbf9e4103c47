/*
 * Finds loopback TCP ports by binding sockets to them and reading the port back, or by trying to
 * bind a given one. Every port is released before it is returned, so another process can take it
 * before the caller does.
 */
#include "test_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quiver::test {

namespace {

// Returns an open descriptor that the caller must close, or -1 when the bind fails. Port 0 lets
// the kernel pick a free port.
int boundSocket(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::vector<std::uint16_t> freeLoopbackPorts(std::size_t count)
{
    // Keep every socket bound until all are picked, so the ports differ.
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    while (ports.size() < count) {
        const int fd = boundSocket(0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // The bind asked for port 0, so only the socket itself knows which port it got.
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        sockets.push_back(fd);
        ports.push_back(ntohs(address.sin_port));
    }
    for (int fd : sockets)
        close(fd);
    return ports;
}

std::uint16_t freeLoopbackPort()
{
    return freeLoopbackPorts(1).front();
}

bool loopbackPortFree(std::uint16_t port)
{
    const int fd = boundSocket(port);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace quiver::test
