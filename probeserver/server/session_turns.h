#pragma once

#include "probeserver/server/output_sinks.h"
#include "probeserver/server/server_context.h"

#include <chrono>
#include <functional>

namespace quiver::server {

// How one session shares the server with the others while its work runs
// long (a script program, WAIT, a timed reset): between steps it gives the
// server lock to whoever waits, does its waiting and sending without the
// lock, and notices that it has to stop. The RPC exclusive owner keeps the
// lock throughout, as it asked to. Used by the session's own thread, which
// holds the server lock whenever it calls in.
class SessionTurns final : public SessionControl
{
public:
    // `connection` is the client's socket (-1 for the console); `output`
    // the session's queued output, sent between statements (may be null).
    SessionTurns(ServerContext &server, ProbeSession &session, int connection, BufferedOutput *output = nullptr);

    bool betweenStatements() override;
    bool pause(std::uint32_t ms) override;

    // Runs `work` without the server lock: the session's CSW value is put
    // back first and the session bound again after.
    void outsideLock(const std::function<void()> &work);
    // Sends the queued output (outside the lock when called with it held);
    // false once a send failed or the client stopped taking bytes.
    bool sendOutgoing();
    // The client has gone or stopped taking its output.
    bool clientGone() const { return clientGone_; }

private:
    bool keepsLock() const;
    bool sendOutgoingNow();

    ServerContext &server_;
    ProbeSession &session_;
    int connection_;
    BufferedOutput *output_;
    unsigned statements_ = 0;
    bool clientGone_ = false;
};

} // namespace quiver::server
