/*
 * Answers each probe operation with a fixed or computed result and reports success, touching no
 * hardware. The connect and disconnect methods change just the wire fields of the caller's
 * ProbeRecord, so connection state lives in the record and the driver itself keeps nothing but a
 * disconnect count. Queued reads get values worked out from their request and queue position,
 * which lets a test predict them with the same static function the driver uses.
 */
#pragma once

// A driver that brings the wire up at once and answers queued reads from
// their request bytes, so that the probe API can be tested without a target.
#include "probeserver/probes/probe_drivers.h"

namespace quiver::test {

class FakeProbeDriver : public probes::ProbeDriver
{
public:
    using Status = probe::ProbeResult;
    using ProbeRecord = probes::ProbeRecord;

    // The value a queued read of `request` returns.
    static std::uint32_t readValue(std::uint32_t request, std::uint32_t position)
    {
        // Request 0x0F at position 3 gives 0xA00F0003. The fields stay apart while the request
        // fits in 12 bits and the position in 16.
        return 0xA0000000u | request << 16 | position;
    }

    Status clearErrors(ProbeRecord &, std::uint32_t, std::uint32_t &before, std::uint32_t &after) override
    {
        before = after = 0;
        return 0;
    }
    Status readDpAp(ProbeRecord &, std::uint32_t, std::uint8_t, std::uint32_t &value) override
    {
        value = 0;
        return 0;
    }
    Status writeDpAp(ProbeRecord &, std::uint32_t, std::uint8_t, std::uint32_t) override { return 0; }
    // The span is left untouched, so a caller sees whatever it put there.
    Status repeatRead(ProbeRecord &, std::uint32_t, std::uint8_t, std::span<std::uint32_t>) override { return 0; }
    Status repeatWrite(ProbeRecord &, std::uint32_t, std::uint8_t, std::span<const std::uint32_t>) override
    {
        return 0;
    }
    Status startTransfers(ProbeRecord &, std::uint32_t, drivers::TransferSource &source, std::span<std::uint32_t> reads,
                          std::uint32_t &wordsRead) override
    {
        wordsRead = 0;
        drivers::QueuedTransfer entry;
        // The position counts writes as well as reads: after one write, the first read is stored
        // in reads[0] but carries position 1.
        for (std::uint32_t position = 0; source.next(entry); ++position) {
            // Bit 1 of the request marks a read; when it is clear the entry is a write and yields
            // no word.
            const bool write = (entry.request & 0x02) == 0;
            // Reads beyond the span are dropped while the source is still drained to its end, so
            // wordsRead can't exceed reads.size().
            if (!write && wordsRead < reads.size())
                reads[wordsRead++] = readValue(entry.request, position);
        }
        return 0;
    }
    Status countTaps(ProbeRecord &probe, std::uint32_t &taps) override
    {
        // The count goes to both the record and the caller, so the two agree.
        taps = probe.tapCount = 1;
        probe.coresConfigured = 1;
        return 0;
    }
    Status scanIds(ProbeRecord &, std::uint32_t &taps, std::vector<std::uint32_t> &ids) override
    {
        taps = 1;
        ids = {0x2BA01477};
        return 0;
    }
    Status readId(ProbeRecord &, std::uint32_t, std::uint32_t &id) override
    {
        id = 0x2BA01477;
        return 0;
    }
    Status wireDisconnect(ProbeRecord &probe) override
    {
        probe.wireInitialized = 0;
        probe.wireProtocol = probes::WireProtocol::None;
        // Counts calls, not changes of state: disconnecting a record with no wire up counts too.
        ++disconnects;
        return 0;
    }
    Status jtagConnect(ProbeRecord &probe, std::uint32_t) override
    {
        probe.wireInitialized = 1;
        probe.wireProtocol = probes::WireProtocol::Jtag;
        return 0;
    }
    Status swdConnect(ProbeRecord &probe, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t &dpidr) override
    {
        probe.wireInitialized = 1;
        probe.wireProtocol = probes::WireProtocol::Swd;
        // The same ID as readId and scanIds give, so the answer doesn't depend on the route taken.
        dpidr = 0x2BA01477;
        return 0;
    }
    Status setSpeed(ProbeRecord &, std::uint32_t) override { return 0; }
    Status getSpeed(ProbeRecord &, std::uint32_t &hz) override
    {
        hz = 1000000;
        return 0;
    }
    Status setIdleCycles(ProbeRecord &, std::uint32_t) override { return 0; }
    Status holdReset(ProbeRecord &, std::uint32_t level, std::uint32_t &readBack) override
    {
        // Echoes the requested level, as if the reset line had followed at once.
        readBack = level;
        return 0;
    }
    Status timedReset(ProbeRecord &, std::uint32_t, std::uint32_t &level) override
    {
        level = 1;
        return 0;
    }
    Status version(ProbeRecord &, std::string &text, std::vector<std::uint32_t> &numbers) override
    {
        text = "fake";
        numbers.clear();
        return 0;
    }

    int disconnects = 0;
};

} // namespace quiver::test
