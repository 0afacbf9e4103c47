#pragma once

#include "probeserver/server/server_context.h"

#include <functional>
#include <string>

namespace quiver::server {

// Serves one telnet port: listens, takes one client at a time and runs its
// lines, then listens again while the server runs. `listened` (when given)
// is told once whether the port listens.
void runTelnetPort(ServerContext &server, const std::string &port,
                   const std::function<void(bool listening)> &listened = {});

} // namespace quiver::server
