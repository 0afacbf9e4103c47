#pragma once

#include "probeserver/common/server_lock.h"

namespace quiver::server {

// Watches probes being plugged in and pulled out, from the server's main thread.
class HotplugMonitor
{
public:
    virtual ~HotplugMonitor() = default;

    // False when the monitor cannot be set up; the server then shuts down.
    virtual bool start() = 0;
    // Handles at most one pending notice without blocking, holding the
    // server lock while it does (and only then).
    virtual void dispatchOne(ServerLock &serverLock) = 0;
    virtual void stop() = 0;
};

// A server without device notices: nothing ever arrives.
class NoHotplugMonitor final : public HotplugMonitor
{
public:
    bool start() override { return true; }
    void dispatchOne(ServerLock &) override {}
    void stop() override {}
};

} // namespace quiver::server
