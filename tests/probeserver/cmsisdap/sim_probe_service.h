// The server's probe service over simulated CMSIS-DAP probes: the wire and
// debug-port codes go through the probe API operations, the transfer queue
// is a plain per-thread list.
#pragma once

#include "probeserver/api/debug_port_api.h"
#include "probeserver/common/no_probe_service.h"
#include "tests/probeserver/cmsisdap/sim_probes.h"

namespace quiver::testing {

using probe::Status;
using probe::ProbeResult;

// Runs the server's probe operations against simulated probes. Wire, debug-port and core calls are
// forwarded to one DebugPortApi working on the SimProbes member, while transfer queueing is done
// here. queueRead and queueWrite append to a list kept per probe and per calling thread, and
// startTransfers hands that list to the driver, so queueing and starting must happen on the same
// thread. A probe's wire must be initialized before anything can be queued or started. Printed
// text and the core list stay in public members where a test can read them.
class SimProbeService final : public server::NoProbeService
{
public:
    // The print hook captures this, so the object must stay at its address for as long as the hook
    // may be called.
    SimProbeService()
    {
        env.sleep = [](std::chrono::milliseconds) {};
        env.print = [this](const std::string &text) { printed += text; };
        // Copies the hook, so it has to come after env.sleep is set; the driver's own waits then
        // take no time either.
        probes.driver.sleep = env.sleep;
    }

    ProbeResult clearErrors(std::uint32_t p, std::uint32_t tap, std::uint32_t &before, std::uint32_t &after) override
    {
        return api.clearErrors(p, tap, before, after);
    }
    ProbeResult repeatRead(std::uint32_t p, std::uint32_t tap, std::uint32_t r, std::span<std::uint32_t> words) override
    {
        return api.repeatRead(p, tap, r, words);
    }
    ProbeResult repeatWrite(std::uint32_t p, std::uint32_t tap, std::uint32_t r,
                            std::span<const std::uint32_t> words) override
    {
        return api.repeatWrite(p, tap, r, words);
    }
    ProbeResult queueRead(std::uint32_t p, std::uint32_t, std::uint32_t r) override
    {
        // Bit 1 of a DAP request marks a read, so it is forced on whatever the caller passed: 0x0D
        // becomes 0x0F. The value is unused for reads and stays 0.
        return queue(p, {static_cast<std::uint8_t>(r | 2), 0});
    }
    ProbeResult queueWrite(std::uint32_t p, std::uint32_t, std::uint32_t r, std::uint32_t value) override
    {
        // Clears the read bit, so 0x0F becomes 0x0D and the entry is a write even if the caller
        // left the bit set.
        return queue(p, {static_cast<std::uint8_t>(r & ~2u), value});
    }
    ProbeResult queuedReads(std::uint32_t p, std::uint32_t &count) override
    {
        // Zeroed before the lookup, so a failing call also leaves a defined count.
        count = 0;
        auto *entries = queueOf(p);
        if (entries == nullptr)
            return probe::status::kInvalidApIndex;
        // Writes are skipped: a list of 0x05, 0x0F, 0x0F counts 2.
        for (const auto &e : *entries)
            count += (e.request & 2) ? 1 : 0;
        return probe::status::kOk;
    }
    ProbeResult startTransfers(std::uint32_t p, std::uint32_t core, std::span<std::uint32_t> reads,
                               std::uint32_t &wordsRead) override
    {
        wordsRead = 0;
        // The index check must come first, because the next step dereferences what find returns.
        if (const Status status = probes.checkIndex(p); status != probe::status::kOk)
            return status;
        if (!probes.find(p)->wireInitialized)
            return probe::status::kWireNotConnected;
        // Null here means this thread has never queued on the probe. After a run the emptied list
        // remains, so a second start gets past this check with nothing to transfer.
        auto *entries = queueOf(p);
        if (entries == nullptr)
            return probe::status::kInvalidApIndex;
        // The list is taken before the run, so the queue is empty afterwards whether the transfers
        // succeed or fail, and no entry can run twice.
        const std::vector<drivers::QueuedTransfer> taken = std::move(*entries);
        entries->clear();
        return probes.driver.startTransfers(*probes.find(p), core, taken, reads, wordsRead);
    }
    ProbeResult readDpAp(std::uint32_t p, std::uint32_t tap, std::uint32_t r, std::uint32_t &value) override
    {
        return api.readDpAp(p, tap, r, value);
    }
    ProbeResult writeDpAp(std::uint32_t p, std::uint32_t tap, std::uint32_t r, std::uint32_t value) override
    {
        return api.writeDpAp(p, tap, r, value);
    }
    ProbeResult readIdCode(std::uint32_t p, std::uint32_t tap, std::uint32_t &id) override
    {
        return api.readIdCode(p, tap, id);
    }
    ProbeResult wireGetSpeed(std::uint32_t p, std::uint32_t &hz) override { return api.wireGetSpeed(p, hz); }
    ProbeResult wireSetSpeed(std::uint32_t p, std::uint32_t hz) override { return api.wireSetSpeed(p, hz); }
    ProbeResult wireTimedReset(std::uint32_t p, std::uint32_t ms, std::uint32_t &level) override
    {
        return api.wireTimedReset(p, ms, level);
    }
    ProbeResult wireHoldReset(std::uint32_t p, std::uint32_t level, std::uint32_t &readBack) override
    {
        return api.wireHoldReset(p, level, readBack);
    }
    ProbeResult wireProtocol(std::uint32_t p, std::uint32_t &protocol) override
    {
        return api.wireProtocol(p, protocol);
    }
    ProbeResult wireJtagConnect(std::uint32_t p, std::uint32_t setting) override
    {
        return api.wireJtagConnect(p, setting);
    }
    ProbeResult countTaps(std::uint32_t p, std::uint32_t &taps) override { return api.countTaps(p, taps); }
    ProbeResult configureCores(std::uint32_t p, std::uint32_t maxTaps) override
    {
        // This override has no way to return the tap count, so it ends in a local; coreList is a
        // member and outlives the call.
        std::uint32_t taps = 0;
        return api.configureCores(p, maxTaps, taps, coreList);
    }
    ProbeResult wireSwdConnect(std::uint32_t p, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                               std::uint32_t &dpidr) override
    {
        return api.wireSwdConnect(p, s1, s2, s3, dpidr);
    }
    ProbeResult wireDisconnect(std::uint32_t p) override { return api.wireDisconnect(p); }
    ProbeResult connectProbeCore(std::uint32_t p, std::uint32_t core, std::uint8_t priority) override
    {
        return api.connectProbeCore(p, core, priority);
    }
    ProbeResult disconnectProbeCore(std::uint32_t p, std::uint32_t core) override
    {
        return api.disconnectProbeCore(p, core);
    }
    // Answered by the probe list directly, without going through api.
    ProbeResult firstProbeIndex(std::uint32_t &p) override { return probes.firstProbeIndex(p); }
    ProbeResult cmInitApDp(std::uint32_t p, std::uint32_t core, std::uint32_t &apId) override
    {
        return api.cmInitApDp(p, core, apId);
    }
    ProbeResult cmUninitApDp(std::uint32_t p, std::uint32_t core) override { return api.cmUninitApDp(p, core); }
    ProbeResult debugMailboxRequest(std::uint32_t p, std::uint32_t ap, std::uint32_t r, std::uint32_t &answer) override
    {
        return api.debugMailboxRequest(p, ap, r, answer);
    }

    SimProbes probes;
    api::ApiEnvironment env;
    // Must stay declared after probes and env: members are built in declaration order and this
    // initializer uses both.
    api::DebugPortApi<SimProbes> api{probes, env};
    std::string coreList;
    std::string printed;

private:
    // Returns null both for an unknown probe and for a thread without a list. The pointer survives
    // other threads adding lists, since map nodes do not move, but not close or dropQueue.
    std::vector<drivers::QueuedTransfer> *queueOf(std::uint32_t p)
    {
        // Checked first because device() throws on a bad index instead of returning null.
        if (probes.find(p) == nullptr)
            return nullptr;
        auto &queues = probes.device(p).queues;
        const auto it = queues.find(std::this_thread::get_id());
        return it == queues.end() ? nullptr : &it->second;
    }
    Status queue(std::uint32_t p, drivers::QueuedTransfer entry)
    {
        if (const Status status = probes.checkIndex(p); status != probe::status::kOk)
            return status;
        if (!probes.find(p)->wireInitialized)
            return probe::status::kWireNotConnected;
        // Makes the thread's list if there is none, so queueOf cannot return null on the next
        // line; entries already queued are kept.
        probes.createQueue(p);
        queueOf(p)->push_back(entry);
        return probe::status::kOk;
    }
};

} // namespace quiver::testing
