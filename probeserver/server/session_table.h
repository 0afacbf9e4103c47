#pragma once

#include "probeserver/common/variable_block.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace quiver::server {

class InterpreterSessionState;

// One session slot. All fields are cleared when the slot is released.
struct ProbeSession {
    std::thread::id threadId{};
    std::uint32_t probeIndex = 0; // selected probe 1..8; 0 = none
    std::uint32_t coreIndex = 0;  // selected core
    // The session's own variables; a session may instead use the server's
    // shared default block (the console does).
    VariableBlock ownVariables{};
    VariableBlock *variables = nullptr;
    std::uint32_t savedCsw = 0; // server-wide CSW to put back after the request; 0 = none
    // Whatever the line interpreter keeps per session.
    std::unique_ptr<InterpreterSessionState> interpreterState;
};

// Fixed table of session slots. Allocation hands out slots round-robin from
// the one after the last handed out. Callers serialise changes (server lock);
// the in-use count is also read without the lock by the idle watchdog.
class SessionTable
{
public:
    static constexpr std::size_t kCapacity = 20;

    SessionTable();
    ~SessionTable();

    std::optional<std::size_t> allocate();
    void release(std::size_t slot);

    ProbeSession &operator[](std::size_t slot) { return slots_[slot]; }
    const ProbeSession &operator[](std::size_t slot) const { return slots_[slot]; }

    std::size_t inUse() const { return inUse_.load(); }
    std::size_t created() const { return created_.load(); }
    bool full() const { return inUse_.load() >= kCapacity; }

    // The slot of an in-use session served by this thread.
    std::optional<std::size_t> findByThread(std::thread::id thread) const;

private:
    std::array<ProbeSession, kCapacity> slots_;
    std::atomic<std::size_t> inUse_{0};
    std::atomic<std::size_t> created_{0};
    std::size_t lastHandedOut_ = kCapacity;
    std::uint32_t freeMask_ = (1u << kCapacity) - 1; // bit set = slot free
};

} // namespace quiver::server
