#pragma once
// Pending non-stop notifications: up to 64 texts, each with its thread id.
// The newest is taken first; when the queue is full a new entry replaces the
// newest one, so the oldest reports are never lost.

#include <cstdint>
#include <memory>

class Gdb_notify_queue
{
public:
    static constexpr int kSlots = 64;

    // Copies `text`; false when no copy could be made.
    bool Notify(uint64_t threadId, const char *text);
    // Takes the newest entry; the caller owns the text. False when empty.
    bool Next(uint64_t *threadId, std::unique_ptr<char[]> *text);
    // Frees the first entry of that thread; its slot index, or -1.
    int ClearEntry(uint64_t threadId);
    void Clear();
    int Count() const { return count_; }

private:
    struct Entry {
        uint64_t threadId = 0;
        std::unique_ptr<char[]> text;
    };
    Entry slots_[kSlots];
    int count_ = 0;
};
