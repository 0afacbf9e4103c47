#pragma once

#include "probeserver/server/client_threads.h"
#include "probeserver/server/server_context.h"

namespace quiver::server {

// Accepts RPC connections until the server stops, one thread per connection.
// False, after its message, when it cannot listen at all.
bool runRpcListener(ServerContext &server, ClientThreads &clients);

} // namespace quiver::server
