/*
 * Offers one listening TCP port and accepts one client on it, with all state in a TelnetService
 * that the caller owns. telnet_service_start_sockets comes first. The first telnet_service_open
 * then creates the listener, and further calls with the same port text reuse it or the accepted
 * client, so several mappings can share one connection. telnet_service_release closes whatever is
 * open and returns the state to its defaults.
 */
#include "gdbserver/session/transport/telnet_service.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/transport/socket_library.h"

namespace gdbstub {

namespace {

int telnet_listen(const char *port_text, int *listener)
{
    // "<host>:<port>" names an address; a bare port listens on loopback only.
    std::string host = "127.0.0.1";
    std::string port = port_text;
    const char *colon = std::strrchr(port_text, ':');
    if (colon != nullptr) {
        host.assign(port_text, static_cast<std::size_t>(colon - port_text));
        port = colon + 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        WrapperFprintf(stderr, "Ns: getaddrinfo - %s\n", ::gai_strerror(rc));
        // A failed lookup is the one listening step reported as temporary; socket option, bind and
        // listen failures are permanent.
        return kTelnetTemporary;
    }
    int fd = -1;
    // The loop ends with the first socket that binds. Only a failing socket call moves on to the
    // next address; a failed option or bind gives up at once.
    for (addrinfo *entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd < 0) {
            WrapperFprintf(stderr, "Ea: failed to create a socket - %s (rc %d)\n", std::strerror(errno), errno);
            continue;
        }
        int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
            WrapperFprintf(stderr, "Ea: failed to make socket reusable - %s (rc %d)\n", std::strerror(errno), errno);
            ::close(fd);
            ::freeaddrinfo(found);
            return kTelnetPermanent;
        }
        if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            WrapperFprintf(stderr, "Ea: Failed to bind to port '%s' - %s (rc %d)\n", port_text, std::strerror(errno),
                           errno);
            ::close(fd);
            ::freeaddrinfo(found);
            return kTelnetPermanent;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        WrapperFprintf(stderr, "Ns: server - failed to find a bind addess\n");
        return kTelnetPermanent;
    }
    if (::listen(fd, 1) != 0) {
        WrapperFprintf(stderr, "Ea: listening for a  connection on socket failed - %s (rc %d)\n", std::strerror(errno),
                       errno);
        ::close(fd);
        return kTelnetPermanent;
    }
    *listener = fd;
    return kTelnetOk;
}

// A listener polls readable when a connection is queued, so the zero timeout tells whether a
// client is there without blocking.
bool telnet_pending(int listener)
{
    pollfd entry{listener, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

int telnet_accept(int listener)
{
    int fd;
    do {
        fd = ::accept(listener, nullptr, nullptr);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        WrapperFprintf(stderr, "Ea: accepting connection on socket failed - %s (rc %d)\n", std::strerror(errno), errno);
    }
    return fd;
}

} // namespace

void telnet_service_init(TelnetService &service)
{
    service = TelnetService{};
}

bool telnet_service_start_sockets(TelnetService &service, std::string *reason)
{
    // The flag makes repeated calls take a single reference on the socket layer, matching the
    // single one that telnet_service_release gives back.
    if (service.library_started)
        return true;
    if (!socket_library_acquire(reason))
        return false;
    service.library_started = true;
    return true;
}

void telnet_service_release(TelnetService &service)
{
    if (service.connection >= 0) {
        ::shutdown(service.connection, SHUT_RDWR);
        ::close(service.connection);
    }
    if (service.listener >= 0)
        ::close(service.listener);
    if (service.library_started)
        socket_library_release();
    // Resetting to the defaults makes a second release harmless: it finds no descriptor to close
    // and no reference to drop.
    service = TelnetService{};
}

int telnet_service_open(TelnetService &service, const char *port_text, bool wait, int *connection)
{
    *connection = -1;
    // The port is compared by its text, so two mappings match even when their strings are stored
    // separately.
    if (service.port != nullptr) {
        if (std::strcmp(service.port, port_text) != 0) {
            WrapperFprintf(stderr, "Ns: sorry (%s) - currently no more telnet services can be used for semihosting\n",
                           port_text);
            return kTelnetPermanent;
        }
    } else {
        int listener = -1;
        const int rc = telnet_listen(port_text, &listener);
        if (rc != kTelnetOk)
            return rc;
        if (service.listener >= 0 && service.listener != listener) {
            WrapperFprintf(stderr, "Ns: sorry (%s) - currently only one telnet service can be used for semihosting\n",
                           port_text);
            ::close(listener);
            return kTelnetPermanent;
        }
        // Only the pointer is kept, so the port text must stay valid for as long as the service
        // uses it.
        service.port = port_text;
        service.listener = listener;
        service.connection = -1;
    }
    // Accepts only while there is no client, and blocks only if asked to wait. If two mappings
    // name "4444" and the first call accepts descriptor 7, the second call skips this block and
    // returns 7 as well. A failed accept leaves the listener open, so a later call can try again.
    if (service.listener >= 0 && service.connection < 0 && (wait || telnet_pending(service.listener))) {
        WrapperFprintf(stderr, "Ns: Awaiting telnet connection to port %s ...\n", port_text);
        const int fd = telnet_accept(service.listener);
        if (fd < 0)
            return kTelnetTemporary;
        // One client per service: later clients are refused.
        ::close(service.listener);
        service.listener = -1;
        service.connection = fd;
    }
    *connection = service.connection;
    // Success does not imply a client: without wait and with nobody queued, *connection is still
    // -1.
    return kTelnetOk;
}

} // namespace gdbstub
