#pragma once

#include "probeserver/server/client_threads.h"
#include "probeserver/server/server_context.h"

namespace quiver::server {

// Accepts RPC connections until the server stops, one thread per connection.
void runRpcListener(ServerContext &server, ClientThreads &clients);

} // namespace quiver::server
