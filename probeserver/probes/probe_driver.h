#pragma once

#include "probeserver/probes/probe_record.h"
#include "probeserver/probes/transfer_queue.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quiver::probes {

// The operations one kind of probe implements, each answering a status byte.
// The probe API picks the set by the record's transport type.
class ProbeDriver
{
public:
    virtual ~ProbeDriver() = default;

    virtual Status clearErrors(ProbeRecord& probe, std::uint32_t tap, std::uint32_t& before,
                               std::uint32_t& after) = 0;
    virtual Status readDpAp(ProbeRecord& probe, std::uint32_t tap, std::uint32_t request, std::uint32_t& value) = 0;
    virtual Status writeDpAp(ProbeRecord& probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) = 0;
    virtual Status repeatRead(ProbeRecord& probe, std::uint32_t tap, std::uint32_t request,
                              std::span<std::uint32_t> words) = 0;
    virtual Status repeatWrite(ProbeRecord& probe, std::uint32_t tap, std::uint32_t request,
                               std::span<const std::uint32_t> words) = 0;
    // Takes the queue's entries in order and writes every read's value to
    // `reads` in queue order. On a failure the entries not yet taken stay queued.
    virtual Status startTransfers(ProbeRecord& probe, std::uint32_t core, TransferQueueArea& queues,
                                  std::thread::id thread, std::span<std::uint32_t> reads,
                                  std::uint32_t& wordsRead) = 0;
    // Also sets the record's TAP count and CoresConfigured.
    virtual Status countTaps(ProbeRecord& probe, std::uint32_t& taps) = 0;
    virtual Status scanIds(ProbeRecord& probe, std::uint32_t& taps, std::vector<std::uint32_t>& ids) = 0;
    virtual Status readId(ProbeRecord& probe, std::uint32_t tap, std::uint32_t& id) = 0;
    // Clears WireProtocol and WireInitialized.
    virtual Status wireDisconnect(ProbeRecord& probe) = 0;
    virtual Status jtagConnect(ProbeRecord& probe, std::uint32_t setting) = 0;
    virtual Status swdConnect(ProbeRecord& probe, std::uint32_t setting1, std::uint32_t setting2,
                              std::uint32_t setting3, std::uint32_t& dpidr) = 0;
    virtual Status setSpeed(ProbeRecord& probe, std::uint32_t hz) = 0;
    virtual Status getSpeed(ProbeRecord& probe, std::uint32_t& hz) = 0;
    virtual Status setIdleCycles(ProbeRecord& probe, std::uint32_t cycles) = 0;
    virtual Status holdReset(ProbeRecord& probe, std::uint32_t level, std::uint32_t& readBack) = 0;
    virtual Status timedReset(ProbeRecord& probe, std::uint32_t milliseconds, std::uint32_t& level) = 0;
    virtual Status version(ProbeRecord& probe, std::string& text, std::vector<std::uint32_t>& numbers) = 0;
    virtual Status resetTarget(ProbeRecord&) { return probe::status::kUnsupported; }
};

// The driver of each transport type; a type without one answers "Unsupported
// with current settings" to every driver operation.
struct ProbeDrivers
{
    ProbeDriver* cmsisDap = nullptr;
    ProbeDriver* quiver = nullptr;
    ProbeDriver* ftdi = nullptr; // transport types 1 to 3

    ProbeDriver* forType(TransportType type) const
    {
        switch (type) {
        case TransportType::CmsisDap: return cmsisDap;
        case TransportType::Quiver: return quiver;
        case TransportType::Ftdi:
        case TransportType::Hid:
        case TransportType::WinUsb: return ftdi;
        default: return nullptr;
        }
    }
};

} // namespace quiver::probes
