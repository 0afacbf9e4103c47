/*
 * Holds the state the server's threads share and the ways they signal each other through it. An
 * accepted connection passes from a listen queue to the arriving count, then to an admitted
 * connection or a used session slot, and clientsPresent() looks in that same order. stop() clears
 * the running flag, wakes sleepers and shuts the listeners down. The two mutexes are never held
 * together.
 */
#include "probeserver/server/server_context.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>

namespace quiver::server {

ServerContext::ServerContext(ServerOptions options_, std::uint32_t traceMask_, std::string programPath_,
                             ProbeService &probes_, LineInterpreter &interpreter_)
    : options(std::move(options_)), traceMask(traceMask_), programPath(std::move(programPath_)), probes(probes_),
      interpreter(interpreter_)
{
}

void ServerContext::stop()
{
    {
        // The flag changes under the mutex so that a sleeper cannot test it, miss the notification
        // and then wait out its whole duration.
        std::lock_guard guard(stopMutex_);
        running_ = false;
    }
    stopSignal_.notify_all();
    // The listeners stop taking connections now, not at their next look at
    // the running flag: a client that comes meanwhile is refused rather than
    // accepted by a server that is going.
    std::lock_guard guard(listenersMutex_);
    for (const int fd : listeners_)
        ::shutdown(fd, SHUT_RDWR);
}

bool ServerContext::admitRpcConnection()
{
    // A failed exchange reloads count, so the limit is tested again before each retry. Testing and
    // then adding separately would let two threads both take the last place.
    std::size_t count = rpcConnections_.load();
    while (count < SessionTable::kCapacity) {
        if (rpcConnections_.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

void ServerContext::addListener(int fd)
{
    std::lock_guard guard(listenersMutex_);
    listeners_.push_back(fd);
}

void ServerContext::removeListener(int fd)
{
    // Must come before the socket closes: the system may reuse the number, and stop() would then
    // shut down an unrelated socket.
    std::lock_guard guard(listenersMutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), fd), listeners_.end());
}

bool ServerContext::clientsPresent() const
{
    // Looked at in this order: a connection leaves its listen queue only
    // after it counts as arriving, and stops arriving only after it counts as
    // an admitted connection or a session in use.
    {
        std::lock_guard guard(listenersMutex_);
        for (const int fd : listeners_) {
            // The zero timeout makes this a look, not a wait. On a listening socket, POLLIN means
            // a connection is queued.
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0)
                return true;
        }
    }
    return arriving_.load() > 0 || rpcConnections_.load() > 0 || rpcSessions.inUse() > 0 ||
           terminalSessions.inUse() > 0;
}

bool ServerContext::sleepWhileRunning(std::chrono::milliseconds duration)
{
    std::unique_lock guard(stopMutex_);
    // wait_for returns the predicate's value, so a server that has already stopped gives false at
    // once and a full sleep gives true.
    return !stopSignal_.wait_for(guard, duration, [this] { return !running_.load(); });
}

std::string ServerContext::versionLine() const
{
    // Qualified because the member's own name hides the free function.
    return server::versionLine(programPath);
}

bool ServerContext::connectionsReport(std::string &text, std::size_t capacity) const
{
    text = std::to_string(terminalSessions.created()) + " Telnet connections created\n" +
           std::to_string(terminalSessions.inUse()) + " Telnet connections active\n" +
           std::to_string(rpcSessions.created()) + " RPC connections created\n" + std::to_string(rpcSessions.inUse()) +
           " RPC connections active" + (running() ? "" : "\nServer exiting");
    // Leaves room for a terminator: a capacity of 10 keeps at most 9 characters, and 0 gives an
    // empty text.
    if (text.size() < capacity)
        return true;
    text.resize(capacity > 0 ? capacity - 1 : 0);
    return false;
}

int ServerContext::bindSession(std::thread::id thread, std::uint32_t probe, std::uint32_t core)
{
    for (SessionTable *table : {&terminalSessions, &rpcSessions}) {
        if (const auto slot = table->findByThread(thread)) {
            (*table)[*slot].probeIndex = probe;
            (*table)[*slot].coreIndex = core;
            // Slots are numbered per table, so the result does not tell which table matched.
            return static_cast<int>(*slot);
        }
    }
    return -1;
}

bool ServerContext::sessionUsesBlock(std::thread::id thread, const VariableBlock *block) const
{
    for (const SessionTable *table : {&terminalSessions, &rpcSessions}) {
        // A thread found with another block does not end the search; the second table is still
        // tried.
        if (const auto slot = table->findByThread(thread); slot && (*table)[*slot].variables == block)
            return true;
    }
    return false;
}

void traceProbeError(std::uint32_t code, std::uint32_t probe, const probe::ProbeError &error)
{
    char text[192];
    error.describe(text, sizeof text);
    std::fprintf(stderr, "Ts: RPC %u probe %u - %s (status %u)\n", static_cast<unsigned>(code),
                 static_cast<unsigned>(probe), text, static_cast<unsigned>(error.status));
}

} // namespace quiver::server
