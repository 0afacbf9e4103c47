// Loopback sockets for the tests that talk TCP to the stub or its transports.
#pragma once

#include <netinet/in.h>

namespace gdbtest {

// 127.0.0.1:port, ready for bind() or connect().
sockaddr_in loopback_address(int port);

// A loopback port that was free a moment ago (-1 if none could be bound).
int free_loopback_port();

// One attempt to connect to 127.0.0.1:port: the socket, or -errno.
int try_connect(int port);

// Connects to 127.0.0.1:port, retrying for about 20 s until something
// listens there (-1 if nothing ever does).
int connect_when_listening(int port);

} // namespace gdbtest
