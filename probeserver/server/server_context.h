#pragma once

#include "probeserver/common/line_interpreter.h"
#include "probeserver/common/probe_service.h"
#include "probeserver/common/script_host.h"
#include "probeserver/common/server_lock.h"
#include "probeserver/server/server_options.h"
#include "probeserver/server/session_table.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quiver::server {

// Bit of VYR_DEBUG_TRACE that turns on the RPC listener's socket error messages.
inline constexpr std::uint32_t kTraceRpcSocketErrors = 0x1000000;
// Probe failures with their context (command, port, register, address).
inline constexpr std::uint32_t kTraceProbeErrors = 0x2000000;

// "Ts: RPC 10 probe 1 - WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000010 (status 7)"
// on standard error: the request's code and probe, then what failed.
void traceProbeError(std::uint32_t code, std::uint32_t probe, const probe::ProbeError &error);

// Server-wide state shared by every thread. One instance per server, so a
// test may run two servers in one process.
class ServerContext final : public ScriptHost
{
public:
    ServerContext(ServerOptions options, std::uint32_t traceMask, std::string programPath, ProbeService &probes,
                  LineInterpreter &interpreter);

    const ServerOptions options;
    const std::uint32_t traceMask;
    const std::string programPath;
    ProbeService &probes;
    LineInterpreter &interpreter;

    // Serialises every request, script line, hot-plug event and session-table change.
    ServerLock lock;

    std::atomic<bool> clientSeen{false};
    std::atomic<bool> terminateRequested{false};
    // The RPC session that holds the lock across requests; default id = none.
    std::atomic<std::thread::id> exclusiveOwner{};

    SessionTable rpcSessions;
    // RPC connections accepted and not yet ended, counted by the listener
    // without the server lock so that it can refuse the 21st at once even
    // while the lock is held for long (code 43).
    bool admitRpcConnection();
    void releaseRpcConnection() { --rpcConnections_; }
    // A listener brackets taking a connection from its listen queue and
    // handing it to its session with these; the connection counts as a
    // client in between.
    void connectionArriving() { ++arriving_; }
    void connectionSettled() { --arriving_; }
    // Listening sockets whose queued connections count as clients.
    void addListener(int fd);
    void removeListener(int fd);
    // Whether any client is there: a connection waiting in a listen queue or
    // being taken in, an admitted RPC connection, or a session in use. The
    // idle watchdog stops the server only when none is, so a client that has
    // connected is never closed on because its session had not started yet.
    bool clientsPresent() const;
    SessionTable terminalSessions;
    VariableBlock defaultVariables{};

    bool running() const { return running_.load(); }
    const std::atomic<bool> &runningFlag() const { return running_; }
    // Clears the running flag and shuts the registered listeners down.
    void stop();
    // Sleeps up to `duration`; returns early, with false, once the server stops.
    bool sleepWhileRunning(std::chrono::milliseconds duration);

    // Set by the server: restarts the idle watchdog when it has ended.
    std::function<void()> ensureWatchdog;

    // ScriptHost
    std::string versionLine() const override;
    bool connectionsReport(std::string &text, std::size_t capacity) const override;
    int bindSession(std::thread::id thread, std::uint32_t probe, std::uint32_t core) override;
    bool sessionUsesBlock(std::thread::id thread, const VariableBlock *block) const override;
    std::filesystem::path scriptFolder() const override { return scriptFolder_; }
    void setScriptFolder(std::filesystem::path folder) { scriptFolder_ = std::move(folder); }

private:
    std::filesystem::path scriptFolder_; // set before any session starts
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> rpcConnections_{0};
    std::atomic<std::size_t> arriving_{0};
    mutable std::mutex listenersMutex_;
    std::vector<int> listeners_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
};

// Registers a listening socket with the server for its own lifetime:
// declare it after the socket, so that it goes first.
class ListenerRegistration
{
public:
    ListenerRegistration(ServerContext &server, int fd) : server_(server), fd_(fd) { server_.addListener(fd_); }
    ~ListenerRegistration() { server_.removeListener(fd_); }
    ListenerRegistration(const ListenerRegistration &) = delete;
    ListenerRegistration &operator=(const ListenerRegistration &) = delete;

private:
    ServerContext &server_;
    int fd_;
};

} // namespace quiver::server
