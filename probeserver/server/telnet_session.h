#pragma once

#include "probeserver/server/server_context.h"

#include <string>

namespace quiver::server {

// Serves one telnet port: listens, takes one client at a time and runs its
// lines, then listens again while the server runs.
void runTelnetPort(ServerContext &server, const std::string &port);

} // namespace quiver::server
