#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quiver::server {

// The server-wide recursive lock. Threads take it in the order they asked
// for it, so a session that gives it up between two steps of long work
// (yield) lets every waiting session run once before it goes on; a plain
// mutex would hand it straight back to the busy thread.
class ServerLock
{
public:
    void lock();
    void unlock();
    bool try_lock();

    // Whether some thread is waiting for the lock.
    bool contended() const { return waiting_.load() > 0; }
    // Whether the calling thread holds the lock exactly once (it can then
    // give it up without breaking an outer holder's step).
    bool heldOnceByThisThread();

    // Held once by the caller: lets every thread that is waiting now take
    // the lock once, then takes it back. Does nothing otherwise.
    void yield();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::thread::id owner_{};
    unsigned depth_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    std::atomic<unsigned> waiting_{0};
};

} // namespace quiver::server
