/*
 * Connects over IPv4 to a listening host and port and makes the socket the destination of the
 * output routine's messages. A successful connect keeps one reference on the socket layer for as
 * long as the socket is installed, and close_message_port gives it back; the failure paths return
 * it themselves.
 */
#include "gdbserver/session/transport/message_port.h"

#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/transport/socket_library.h"

namespace gdbstub {

bool connect_message_port(const char *host, int port, std::string *reason)
{
    if (!socket_library_acquire(reason))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        *reason = socket_error_text("cannot open socket - %d", errno);
        socket_library_release();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (lookup_ipv4(host, &address.sin_addr) != Ipv4Lookup::Found) {
        char text[300];
        std::snprintf(text, sizeof text, "no such host - %s", host);
        *reason = text;
        ::close(fd);
        socket_library_release();
        return false;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The reason is built before the socket is closed, because close may overwrite errno.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *reason = socket_error_text("connect failed - rc %d", errno);
        ::close(fd);
        socket_library_release();
        return false;
    }
    socket_no_delay(fd);
    stub_output().set_message_socket(fd);
    return true;
}

void close_message_port()
{
    const int fd = stub_output().message_socket();
    if (fd < 0)
        return;
    // The socket is taken out of the output routine before it is closed, so no message goes to a
    // descriptor number that is closed or already reused.
    stub_output().set_message_socket(-1);
    ::close(fd);
    socket_library_release();
}

} // namespace gdbstub
