#pragma once

#include "probeserver/server/server_context.h"

namespace quiver::server {

// Before a request or line (under the server lock): makes the CSW base of the
// session's core the server-wide one, keeping the previous value to put back.
void bindSession(ServerContext &server, ProbeSession &session);

// After the request or line: puts back the server-wide CSW value saved by bindSession.
void restoreSessionCsw(ServerContext &server, ProbeSession &session);

} // namespace quiver::server
