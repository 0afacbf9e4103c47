#pragma once

#include "probeserver/server/server_context.h"

namespace quiver::server {

// The console session on standard input and output: runs each line until
// the input ends, which stops the server.
void runConsole(ServerContext &server);

} // namespace quiver::server
