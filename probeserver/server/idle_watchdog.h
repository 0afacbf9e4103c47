#pragma once

#include "probeserver/server/server_context.h"

#include <mutex>
#include <thread>

namespace quiver::server {

// Stops the server at the first one-second tick at which, once a client has
// connected at some time, no client is there: no RPC or terminal session in
// use, and none connected and still on its way to its session.
class IdleWatchdog
{
public:
    explicit IdleWatchdog(ServerContext &server) : server_(server) {}
    ~IdleWatchdog() { join(); }

    void start();
    // Starts the watchdog again if it has ended while the server still runs.
    void ensureRunning();
    void join();

private:
    void startLocked();
    void run();

    ServerContext &server_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> ended_{true};
};

} // namespace quiver::server
