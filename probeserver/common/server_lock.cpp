/*
 * A recursive lock that grants ownership in ticket order. The mutex guards only the bookkeeping,
 * while depth_ and owner_ say who holds the lock. A thread draws a ticket and sleeps until the
 * lock is free and its number is up.
 */
#include "probeserver/common/server_lock.h"

namespace quiver::server {

void ServerLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    ++waiting_;
    turn_.wait(guard, [&] { return depth_ == 0 && serving_ == ticket; });
    --waiting_;
    // Advanced on taking the lock, not on release, so serving_ equals nextTicket_ when nobody is
    // queued.
    ++serving_;
    owner_ = self;
    depth_ = 1;
}

void ServerLock::unlock()
{
    {
        std::lock_guard guard(mutex_);
        if (depth_ == 0 || --depth_ > 0)
            return;
        owner_ = std::thread::id{};
    }
    // Only one ticket fits, so waking a single thread could pick the wrong one and leave all
    // asleep.
    turn_.notify_all();
}

bool ServerLock::try_lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard guard(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return true;
    }
    if (depth_ > 0 || serving_ != nextTicket_)
        return false; // held, or others are queued before us
    ++nextTicket_;
    ++serving_;
    owner_ = self;
    depth_ = 1;
    return true;
}

bool ServerLock::heldOnceByThisThread()
{
    std::lock_guard guard(mutex_);
    return depth_ == 1 && owner_ == std::this_thread::get_id();
}

void ServerLock::yield()
{
    if (!contended() || !heldOnceByThisThread())
        return;
    unlock();
    lock(); // queued behind everyone who was waiting
}

} // namespace quiver::server
