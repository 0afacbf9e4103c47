// The telnet service through which semihosted standard streams of the target
// are read and written (":telnet:<port>" descriptor mappings). One port per
// session and one client per service.
#pragma once

#include <string>

namespace gdbstub {

struct TelnetService {
    const char *port = nullptr; // none while no telnet mapping is open
    int listener = -1;
    int connection = -1;
    bool library_started = false;
};

enum TelnetOpenResult : int { kTelnetOk = 0, kTelnetTemporary = 1, kTelnetPermanent = 2 };

void telnet_service_init(TelnetService &service);
bool telnet_service_start_sockets(TelnetService &service, std::string *reason);
void telnet_service_release(TelnetService &service);

// Listens on the port text ("<port>" on 127.0.0.1, or "<host>:<port>") and, when
// asked to wait or when a client is already waiting, accepts the one client.
// *connection is the client socket, or -1 while nobody is connected.
int telnet_service_open(TelnetService &service, const char *port_text, bool wait, int *connection);

} // namespace gdbstub
