#pragma once

#include "probeserver/drivers/probe_driver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quiver::probes {

inline constexpr std::uint32_t kQueueCapacity = 8192;
inline constexpr std::size_t kQueueThreadSlots = 96;
inline constexpr std::uint32_t kQueuedReadValue = 0xFEEDABBA;

struct QueueEntry {
    std::uint32_t request = 0; // DP/AP request byte
    std::uint32_t value = 0;   // the data of a write; kQueuedReadValue for a read
    std::uint32_t write = 0;   // 1 write, 0 read
};

// One thread's queued transfers on one probe: a ring that holds at most
// capacity - 1 entries.
struct TransferQueue {
    std::vector<QueueEntry> ring;
    std::uint32_t capacity = kQueueCapacity;
    bool inUse = false;
    std::uint32_t writePosition = 0;
    std::uint32_t readPosition = 0;
    std::int32_t entryCount = 0;
    std::uint32_t queuedWrites = 0;
    std::uint32_t queuedReads = 0;

    void reset();
};

// The queues of one probe, one per calling thread.
class TransferQueueArea
{
public:
    enum class Put { Ok = 0, Full = 1, NoQueue = 3 };
    enum class Get { Ok = 0, Empty = 2, NoQueue = 3 };

    // The thread's queue, or nullptr.
    TransferQueue *find(std::thread::id thread);
    // Makes sure the thread has a queue; false when all thread slots are taken.
    bool create(std::thread::id thread);
    Put put(std::thread::id thread, std::uint32_t request, bool write, std::uint32_t value);
    Get get(std::thread::id thread, QueueEntry &entry);
    // The last `count` entries got go back in front of the rest, as they
    // were; nothing may be put between the gets and this.
    void unget(std::thread::id thread, std::uint32_t count);
    void reset(std::thread::id thread);
    void drop(std::thread::id thread);
    // Frees every ring and record (probe close); also clears the area.
    void freeAll();

    std::uint32_t activeCount() const { return activeCount_; }

private:
    struct ThreadSlot {
        std::thread::id thread;
        std::uint32_t queue = 0; // queue number + 1; 0 = free slot
    };

    std::vector<TransferQueue> queues_;
    std::uint32_t activeCount_ = 0;
    std::array<ThreadSlot, kQueueThreadSlots> threads_{};
};

// A thread's queued entries as a driver takes them, one at a time: entries
// behind a failed packet stay queued.
class QueueTransferSource final : public drivers::TransferSource
{
public:
    QueueTransferSource(TransferQueueArea &queues, std::thread::id thread) : queues_(queues), thread_(thread) {}
    bool next(drivers::QueuedTransfer &entry) override;
    void giveBack(std::size_t count) override;

private:
    TransferQueueArea &queues_;
    std::thread::id thread_;
};

} // namespace quiver::probes
