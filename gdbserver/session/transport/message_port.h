// The client connection to an IDE's message port (--msg-port): once connected,
// every message of the output routine goes there.
#pragma once

#include <string>

namespace gdbstub {

// Connects to host:port and installs the socket as the output routine's message socket.
bool connect_message_port(const char *host, int port, std::string *reason);
// Closes the message socket when one is open.
void close_message_port();

} // namespace gdbstub
