/*
 * Counts the users of the socket layer for the whole process and offers small helpers to the code
 * that opens sockets. The first acquire does the set-up and later ones only raise the count, so
 * each acquire needs its own release.
 */
#include "gdbserver/session/transport/socket_library.h"

#include <csignal>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace gdbstub {

namespace {
int g_references = 0;
}

bool socket_library_acquire(std::string *reason)
{
    if (reason)
        reason->clear();
    if (g_references > 0) {
        ++g_references;
        return true;
    }
    // This applies to the whole process and stays in force when the count drops to 0; the next
    // acquire from 0 simply sets it again.
    std::signal(SIGPIPE, SIG_IGN);
    g_references = 1;
    return true;
}

void socket_library_release()
{
    // A surplus release at 0 is ignored, so the count cannot go negative.
    if (g_references > 0)
        --g_references;
}

int socket_library_references()
{
    return g_references;
}

void socket_no_delay(int fd)
{
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string socket_error_text(const char *format, int code)
{
    char text[128];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

Ipv4Lookup lookup_ipv4(const char *host, in_addr *address)
{
    addrinfo hints{};
    // Asking for every family lets a host with only IPv6 addresses give NoIpv4 instead of
    // UnknownHost.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return Ipv4Lookup::UnknownHost;
    Ipv4Lookup result = Ipv4Lookup::NoIpv4;
    for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            *address = reinterpret_cast<sockaddr_in *>(entry->ai_addr)->sin_addr;
            result = Ipv4Lookup::Found;
            break;
        }
    }
    ::freeaddrinfo(found);
    return result;
}

} // namespace gdbstub
