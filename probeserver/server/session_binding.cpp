/*
 * Swaps a session's CSW base into the server-wide value around one request or line, then puts the
 * old value back.
 */
#include "probeserver/server/session_binding.h"

namespace quiver::server {

void bindSession(ServerContext &server, ProbeSession &session)
{
    const std::optional<std::uint32_t> coreCsw = server.probes.bindingCsw(session.probeIndex, session.coreIndex);
    if (!coreCsw)
        return; // configuration failed: leave the server-wide value alone
    // Zero means nothing is saved, so a repeated bind keeps the first value instead of saving the
    // session's own.
    if (session.savedCsw == 0)
        session.savedCsw = server.probes.serverCsw();
    if (*coreCsw != 0)
        server.probes.setServerCsw(*coreCsw);
}

void restoreSessionCsw(ServerContext &server, ProbeSession &session)
{
    if (session.savedCsw != 0 && session.savedCsw != server.probes.serverCsw())
        server.probes.setServerCsw(session.savedCsw);
    session.savedCsw = 0;
}

} // namespace quiver::server
