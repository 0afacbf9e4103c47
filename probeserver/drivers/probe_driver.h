#pragma once

#include "probeserver/common/probe_result.h"
#include "probeserver/drivers/probe_record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quiver::drivers {

using probe::ProbeResult;
using probe::Status;

// One entry of a thread's transfer queue as the drivers run it.
struct QueuedTransfer {
    std::uint8_t request = 0; // DP/AP request byte, options in bits 4-7
    std::uint32_t value = 0;  // written value; unused for reads
};

inline constexpr std::size_t kMaxTaps = 8;

// Where start-transfers takes its entries from, one at a time: entries
// behind a failed packet stay with the source.
class TransferSource
{
public:
    virtual ~TransferSource() = default;
    virtual bool next(QueuedTransfer &entry) = 0;
    // The last `count` entries taken go back in front of the rest, in order:
    // taken after the failed packet, they never ran for the caller.
    virtual void giveBack(std::size_t count) = 0;
};

// A source over a list of entries.
class ListTransferSource final : public TransferSource
{
public:
    explicit ListTransferSource(std::span<const QueuedTransfer> entries) : entries_(entries) {}
    bool next(QueuedTransfer &entry) override
    {
        if (taken_ == entries_.size())
            return false;
        entry = entries_[taken_++];
        return true;
    }
    void giveBack(std::size_t count) override { taken_ -= std::min(count, taken_); }
    std::size_t taken() const { return taken_; }

private:
    std::span<const QueuedTransfer> entries_;
    std::size_t taken_ = 0;
};

} // namespace quiver::drivers

namespace quiver::probes {

using drivers::QueuedTransfer;
using drivers::TransferSource;

// The operations every probe driver offers the probe API, on the probe's own
// record. Each returns a status byte; operations a driver lacks answer 240.
// The probe API picks the driver by the record's transport type.
class ProbeDriver
{
public:
    virtual ~ProbeDriver() = default;

    virtual ProbeResult clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                                    std::uint32_t &after) = 0;
    virtual ProbeResult readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                 std::uint32_t &value) = 0;
    virtual ProbeResult writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                  std::uint32_t value) = 0;
    virtual ProbeResult repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                   std::span<std::uint32_t> words) = 0;
    virtual ProbeResult repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                    std::span<const std::uint32_t> words) = 0;
    // A repeat read or write with DP/AP register writes ahead of it (a memory
    // run's SELECT, CSW and TAR). Drivers that keep packets in flight send
    // the writes in one queue with the run; here they go one at a time first.
    // A failed write ends it before the run.
    virtual ProbeResult repeatReadAfter(ProbeRecord &record, std::uint32_t tap, std::span<const QueuedTransfer> setup,
                                        std::uint8_t request, std::span<std::uint32_t> words)
    {
        const ProbeResult status = writeSetup(record, tap, setup);
        return status == probe::status::kOk ? repeatRead(record, tap, request, words) : status;
    }
    virtual ProbeResult repeatWriteAfter(ProbeRecord &record, std::uint32_t tap, std::span<const QueuedTransfer> setup,
                                         std::uint8_t request, std::span<const std::uint32_t> words)
    {
        const ProbeResult status = writeSetup(record, tap, setup);
        return status == probe::status::kOk ? repeatWrite(record, tap, request, words) : status;
    }
    // Runs the entries of `source` for `core`; read values go to `out` in
    // order. On a failure the entries behind the failed packet stay with the
    // source, whatever the packets in flight.
    virtual ProbeResult startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                                       std::span<std::uint32_t> out, std::uint32_t &wordsRead) = 0;
    // Also sets the record's TAP count and CoresConfigured.
    virtual ProbeResult countTaps(ProbeRecord &record, std::uint32_t &taps) = 0;
    virtual ProbeResult scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids) = 0;
    virtual ProbeResult readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id) = 0;
    // Clears WireProtocol and WireInitialized.
    virtual ProbeResult wireDisconnect(ProbeRecord &record) = 0;
    virtual ProbeResult jtagConnect(ProbeRecord &record, std::uint32_t setting) = 0;
    virtual ProbeResult swdConnect(ProbeRecord &record, std::uint32_t setting1, std::uint32_t setting2,
                                   std::uint32_t setting3, std::uint32_t &dpidr) = 0;
    virtual ProbeResult setSpeed(ProbeRecord &record, std::uint32_t hz) = 0;
    virtual ProbeResult getSpeed(ProbeRecord &record, std::uint32_t &hz) = 0;
    virtual ProbeResult setIdleCycles(ProbeRecord &record, std::uint32_t cycles) = 0;
    virtual ProbeResult holdReset(ProbeRecord &record, std::uint32_t level, std::uint32_t &readBack) = 0;
    virtual ProbeResult timedReset(ProbeRecord &record, std::uint32_t milliseconds, std::uint32_t &level) = 0;
    virtual ProbeResult version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers) = 0;
    virtual ProbeResult resetTarget(ProbeRecord &) { return probe::status::kUnsupported; }

private:
    ProbeResult writeSetup(ProbeRecord &record, std::uint32_t tap, std::span<const QueuedTransfer> setup)
    {
        for (const QueuedTransfer &entry : setup)
            if (const ProbeResult status = writeDpAp(record, tap, entry.request, entry.value);
                status != probe::status::kOk)
                return status;
        return probe::status::kOk;
    }
};

} // namespace quiver::probes

namespace quiver::drivers {

using probes::ProbeDriver;

} // namespace quiver::drivers
