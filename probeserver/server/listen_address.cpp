/*
 * Resolves an address and tries a real bind to it, then reports whether that worked and whether
 * the address is loopback. Only the first resolved address is tried, and a failure returns early
 * with its text in error.
 */
#include "probeserver/server/listen_address.h"

#include "probeserver/server/socket_util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quiver::server {

ListenAddressCheck checkListenAddress(const std::string &address)
{
    ListenAddressCheck check;
    AddressList addresses;
    // Port "0" lets the system pick a free port, so a busy port cannot spoil the check.
    if (const int rc = addresses.resolvePassive(address, "0"); rc != 0) {
        check.error = gai_strerror(rc);
        return check;
    }
    const addrinfo *first = addresses.first();
    // A bind to a free port of the address tells whether it is this machine's.
    Socket probe(::socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC, first->ai_protocol));
    if (!probe.valid() || ::bind(probe.fd(), first->ai_addr, first->ai_addrlen) != 0) {
        check.error = errorText(errno);
        return check;
    }
    const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(first->ai_addr);
    check.loopback = (ntohl(ipv4->sin_addr.s_addr) >> 24) == 127;
    check.usable = true;
    return check;
}

} // namespace quiver::server
