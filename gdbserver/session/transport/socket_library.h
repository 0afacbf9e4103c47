// Reference-counted start of the socket layer shared by the transport, the
// message port and the telnet service.
#pragma once

#include <string>

namespace gdbstub {

// On POSIX, starting means making a closed peer an error return instead of SIGPIPE.
bool socket_library_acquire(std::string* reason);
void socket_library_release();
int socket_library_references();

// Sets TCP_NODELAY so that short replies leave at once.
void socket_no_delay(int fd);

}  // namespace gdbstub
