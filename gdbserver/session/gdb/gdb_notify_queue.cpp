/*
 * Keeps pending notifications as a stack of owned text copies, filled and emptied at count_.
 */
#include "gdbserver/session/gdb/gdb_notify_queue.h"

#include <cstring>
#include <new>

bool Gdb_notify_queue::Notify(uint64_t threadId, const char *text)
{
    if (!text)
        return false;
    const std::size_t length = std::strlen(text);
    // The copy is made before a slot is touched, so a failed allocation leaves the queue
    // unchanged.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (!copy)
        return false;
    std::memcpy(copy.get(), text, length + 1);
    // With 64 entries held, slot 63 is reused and its old text freed by the move.
    const int slot = count_ < kSlots ? count_++ : kSlots - 1;
    slots_[slot].threadId = threadId;
    slots_[slot].text = std::move(copy);
    return true;
}

bool Gdb_notify_queue::Next(uint64_t *threadId, std::unique_ptr<char[]> *text)
{
    // A cleared slot below the top is skipped.
    while (count_ > 0) {
        Entry &e = slots_[--count_];
        if (!e.text)
            continue;
        if (threadId)
            *threadId = e.threadId;
        if (text)
            *text = std::move(e.text);
        e.text.reset();
        e.threadId = 0;
        return true;
    }
    return false;
}

// Leaves count_ and the other slots as they are; the hole is skipped by Next but still included in
// Count.
int Gdb_notify_queue::ClearEntry(uint64_t threadId)
{
    for (int i = 0; i < count_; ++i) {
        if (slots_[i].text && slots_[i].threadId == threadId) {
            slots_[i].text.reset();
            slots_[i].threadId = 0;
            return i;
        }
    }
    return -1;
}

void Gdb_notify_queue::Clear()
{
    for (Entry &e : slots_) {
        e.text.reset();
        e.threadId = 0;
    }
    count_ = 0;
}
