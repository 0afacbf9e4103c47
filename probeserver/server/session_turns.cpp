/*
 * Lets a session with long work hand the server lock to others and take it back in a consistent
 * state. Before the lock goes, the session's CSW change is undone; after it returns, bindSession
 * runs again, because other sessions may have used the server in between. Once clientGone_ is set
 * it stays set, and the session is told to stop.
 */
#include "probeserver/server/session_turns.h"

#include "probeserver/server/session_binding.h"
#include "probeserver/server/socket_util.h"

#include <cerrno>
#include <cstdio>

namespace quiver::server {

namespace {
// Statements between two looks at the client's connection.
constexpr unsigned kConnectionCheckInterval = 64;
} // namespace

SessionTurns::SessionTurns(ServerContext &server, ProbeSession &session, int connection, BufferedOutput *output)
    : server_(server), session_(session), connection_(connection), output_(output)
{
}

bool SessionTurns::keepsLock() const
{
    // Besides the exclusive owner, this covers a nested hold, where one unlock would not free the
    // lock, and a caller without the lock, such as the telnet loop sending output after it has
    // unlocked.
    return server_.exclusiveOwner.load() == std::this_thread::get_id() || !server_.lock.heldOnceByThisThread();
}

void SessionTurns::outsideLock(const std::function<void()> &work)
{
    if (keepsLock()) {
        work();
        return;
    }
    restoreSessionCsw(server_, session_);
    server_.lock.unlock();
    work();
    server_.lock.lock();
    bindSession(server_, session_);
}

bool SessionTurns::sendOutgoingNow()
{
    if (output_ == nullptr || clientGone_ || !output_->hasOutgoing())
        return !clientGone_;
    const std::string text = output_->takeOutgoing();
    if (!sendWithin(connection_, text.data(), text.size()))
        clientGone_ = true;
    return !clientGone_;
}

bool SessionTurns::sendOutgoing()
{
    if (output_ == nullptr || !output_->hasOutgoing())
        return !clientGone_;
    bool sent = true;
    outsideLock([&] { sent = sendOutgoingNow(); });
    return sent;
}

bool SessionTurns::betweenStatements()
{
    if (!server_.running() || clientGone_)
        return false;
    if (connection_ >= 0 && ++statements_ % kConnectionCheckInterval == 0 && peerClosed(connection_)) {
        clientGone_ = true;
        return false;
    }
    // Sending goes through outsideLock, which already gives others a turn, so the yield below is
    // skipped.
    if (output_ != nullptr && output_->hasOutgoing())
        return sendOutgoing();
    if (server_.lock.contended() && !keepsLock()) {
        restoreSessionCsw(server_, session_);
        server_.lock.yield();
        bindSession(server_, session_);
    }
    // Read again, since another session may have stopped the server during the yield.
    return server_.running();
}

bool SessionTurns::pause(std::uint32_t ms)
{
    bool running = true;
    outsideLock([&] {
        // Pending output goes first so that the client sees it before the wait; a failed send
        // skips the sleep.
        if (!sendOutgoingNow())
            return;
        running = server_.sleepWhileRunning(std::chrono::milliseconds(ms));
    });
    if (connection_ >= 0 && peerClosed(connection_))
        clientGone_ = true;
    return running && !clientGone_;
}

} // namespace quiver::server
