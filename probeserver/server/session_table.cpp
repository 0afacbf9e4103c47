/*
 * Hands out session slots in rotation and finds them by thread. A set bit in freeMask_ marks a
 * free slot, and inUse_ changes along with it.
 */
#include "probeserver/server/session_table.h"

#include "probeserver/common/line_interpreter.h"

namespace quiver::server {

SessionTable::SessionTable() = default;
SessionTable::~SessionTable() = default;

std::optional<std::size_t> SessionTable::allocate()
{
    if (full())
        return std::nullopt;
    // Starts after the last slot handed out; past the end it wraps to 0.
    const std::size_t start = lastHandedOut_ + 1 >= kCapacity ? 0 : lastHandedOut_ + 1;
    for (std::size_t step = 0; step < kCapacity; ++step) {
        // Tries each slot once, wrapping at the end: after slot 4 the search begins at 5 and
        // reaches 4 last.
        const std::size_t slot = (start + step) % kCapacity;
        if (freeMask_ & (1u << slot)) {
            freeMask_ &= ~(1u << slot);
            lastHandedOut_ = slot;
            ++inUse_;
            ++created_;
            return slot;
        }
    }
    return std::nullopt;
}

void SessionTable::release(std::size_t slot)
{
    // Releasing a free slot does nothing, so inUse_ cannot be lowered twice.
    if (slot >= kCapacity || (freeMask_ & (1u << slot)))
        return;
    freeMask_ |= 1u << slot;
    --inUse_;
    slots_[slot] = ProbeSession{};
}

std::optional<std::size_t> SessionTable::findByThread(std::thread::id thread) const
{
    for (std::size_t slot = 0; slot < kCapacity; ++slot) {
        // Free slots are skipped, so a default thread id does not match them.
        if (!(freeMask_ & (1u << slot)) && slots_[slot].threadId == thread)
            return slot;
    }
    return std::nullopt;
}

} // namespace quiver::server
