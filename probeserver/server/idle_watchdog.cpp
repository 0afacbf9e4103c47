/*
 * Watches for clients from a thread of its own and stops the server when they are gone. The thread
 * can end and be started again, with ended_ telling sessions whether that is needed and the mutex
 * guarding the thread object.
 */
#include "probeserver/server/idle_watchdog.h"

namespace quiver::server {

namespace {
constexpr std::chrono::milliseconds kTick{1000};
}

void IdleWatchdog::start()
{
    std::lock_guard guard(mutex_);
    startLocked();
}

void IdleWatchdog::startLocked()
{
    // Assigning over a joinable std::thread would terminate the process, so the old one is joined
    // first.
    if (thread_.joinable())
        thread_.join();
    // Cleared before the new thread exists; clearing it later could wipe out the mark of a thread
    // that ended at once.
    ended_ = false;
    thread_ = std::thread([this] { run(); });
}

void IdleWatchdog::ensureRunning()
{
    if (!ended_.load())
        return;
    std::lock_guard guard(mutex_);
    // Checked again under the mutex: several sessions may start at once.
    if (ended_.load() && server_.running())
        startLocked();
}

void IdleWatchdog::join()
{
    std::lock_guard guard(mutex_);
    if (thread_.joinable())
        thread_.join();
}

void IdleWatchdog::run()
{
    // One tick without clients takes the budget from 1000 to 0, and the next pass stops the server
    // without another sleep.
    std::chrono::milliseconds budget = kTick;
    while (server_.running()) {
        if (budget.count() == 0) {
            server_.stop();
            break;
        }
        if (!server_.sleepWhileRunning(kTick))
            break;
        if (server_.clientSeen.load()) {
            if (server_.clientsPresent())
                budget = kTick;
            else
                budget -= kTick;
        }
    }
    ended_ = true;
}

} // namespace quiver::server
