#include "probeserver/common/server_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using quiver::server::ServerLock;

namespace {

// Waits (bounded) until some thread waits for the lock.
bool waitersQueued(const ServerLock &lock)
{
    for (int i = 0; i < 5000 && !lock.contended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return lock.contended();
}

TEST(ServerLockTest, YieldLetsTheWaitingThreadRunFirst)
{
    // A busy holder that gives the lock up and takes it again at once would
    // starve the others under a plain mutex; here the waiting one goes first.
    ServerLock lock;
    lock.lock();
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> ran{false};
        std::thread waiting([&] {
            std::lock_guard guard(lock);
            ran = true;
        });
        ASSERT_TRUE(waitersQueued(lock));
        lock.yield();
        EXPECT_TRUE(ran.load()) << "round " << round;
        waiting.join();
    }
    lock.unlock();
}

TEST(ServerLockTest, IsRecursiveAndYieldKeepsAnOuterHold)
{
    ServerLock lock;
    lock.lock();
    EXPECT_TRUE(lock.heldOnceByThisThread());
    lock.lock();
    EXPECT_FALSE(lock.heldOnceByThisThread());
    std::atomic<bool> ran{false};
    std::thread other([&] {
        std::lock_guard guard(lock);
        ran = true;
    });
    ASSERT_TRUE(waitersQueued(lock));
    lock.yield(); // held twice: an outer step is in progress, so nothing is given up
    EXPECT_FALSE(ran.load());
    lock.unlock();
    EXPECT_FALSE(ran.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(ran.load());
}

} // namespace
