// Reference-counted start of the socket layer shared by the transport, the
// message port and the telnet service.
#pragma once

#include <netinet/in.h>
#include <string>

namespace gdbstub {

// On POSIX, starting means making a closed peer an error return instead of SIGPIPE.
bool socket_library_acquire(std::string *reason);
void socket_library_release();
int socket_library_references();

// Sets TCP_NODELAY so that short replies leave at once.
void socket_no_delay(int fd);

// A socket failure's text with its error number put in (format has one %d).
std::string socket_error_text(const char *format, int code);

enum class Ipv4Lookup { Found, UnknownHost, NoIpv4 };

// The first IPv4 address that host resolves to.
Ipv4Lookup lookup_ipv4(const char *host, in_addr *address);

} // namespace gdbstub
