// Repeat reads and writes and the queued-transfer batch of the
// Quiver-protocol driver.
#include "probeserver/drivers/quiver_driver.h"

#include "armdebug/debug_registers.h"

#include <cstdio>

namespace quiver::drivers {

using namespace probe::status;
namespace reg = armdebug;

namespace {

constexpr Status kNothingToRead = 0x40;
constexpr Status kMalformedBatch = 76;
// The STICKYERR flag of the DP's CTRL/STAT register.
constexpr std::uint32_t kStickyErr = 1u << 5;

// Narrows without a check: the callers refuse a `tap` above 0xFF under JTAG before they get here.
std::uint8_t coreOf(const ProbeRecord &record, std::uint32_t tap)
{
    return record.jtag() ? static_cast<std::uint8_t>(tap) : 0;
}

probe::ProbeError malformed()
{
    return probe::ProbeError{kMalformedBatch, qv::commandName(qv::Transfers)};
}

// One repeat command of `count` words: the wire answer, then the status.
ProbeResult checkRepeat(qv::Report &report)
{
    if (ProbeResult status = report.exchange(false); status != kOk)
        return status;
    if (ProbeResult status = report.wireAnswer(2); status != kOk)
        return status;
    return report.statusByte(1);
}

} // namespace

// Reads one register repeatedly. For an AP each read returns the data of the one before, so 30
// words over 64-byte packets take one raw read whose data is dropped, repeat commands of 13, 13
// and 3 words, and a final RDBUFF read for word 30.
ProbeResult QuiverDriver::repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                     std::span<std::uint32_t> words)
{
    // Must come first: for an AP read `wanted` is lowered by one below and would wrap from 0 to a
    // huge count.
    if (words.empty())
        return probe::ProbeError{kNothingToRead, qv::commandName(qv::RepeatRead)};
    if (record.jtag() && tap > 0xFF)
        return kInvalidApIndex;
    const std::uint32_t chunk = qv::wordsPerReport(record.packetSize);
    // A packet of 13 bytes or fewer has no room for a word, and a chunk of 0 would keep the loop
    // below running for ever.
    if (chunk == 0)
        return probe::ProbeError{kTransferError, qv::commandName(qv::RepeatRead)};
    const bool ap = reg::request::isAp(request);
    std::size_t done = 0;
    std::size_t wanted = words.size();
    if (ap) {
        // The first AP read only starts the posted read; its data comes with the next.
        std::uint32_t ignored = 0;
        if (ProbeResult status = read(record, qv::RawRead, tap, request, ignored); status != kOk)
            return status;
        // The last word comes from RDBUFF, not from a repeat command. For a single AP word this
        // makes `wanted` 0 and the loop is skipped.
        --wanted;
    }
    while (done < wanted) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, wanted - done));
        qv::Report report(record, qv::RepeatRead);
        report.put8(coreOf(record, tap));
        report.put32(count);
        report.put8(request);
        report.put8(0);
        if (ProbeResult status = checkRepeat(report); status != kOk)
            return status;
        // The words start at reply byte 4; 13 of them end at byte 56, inside a 64-byte packet.
        for (std::uint32_t i = 0; i < count; ++i)
            words[done++] = report.u32(4 + 4 * static_cast<std::size_t>(i));
    }
    if (ap) {
        // RDBUFF hands over the result of the last AP read without starting another access, which
        // could have side effects on the target. `done` is now the index of the last element.
        if (ProbeResult status = read(record, qv::RawRead, tap, reg::RdBuff::kRead, words[done]); status != kOk)
            return status;
    }
    if (!record.jtag())
        return kOk;
    // A JTAG-DP reports a failed access only in its sticky flags.
    std::uint32_t ctrlStat = 0;
    if (ProbeResult status = read(record, qv::ReadDpAp, tap, reg::CtrlStat::kRead, ctrlStat); status != kOk)
        return status;
    // `words` is already filled at this point, so on this error the caller must discard what it
    // holds.
    if ((ctrlStat & kStickyErr) != 0)
        return probe::ProbeError{kWireAckFault, qv::commandName(qv::RepeatRead)};
    return kOk;
}

ProbeResult QuiverDriver::repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                      std::span<const std::uint32_t> words)
{
    if (record.jtag() && tap > 0xFF)
        return kInvalidApIndex;
    const std::uint32_t chunk = qv::wordsPerReport(record.packetSize);
    if (chunk == 0)
        return probe::ProbeError{kTransferError, qv::commandName(qv::RepeatWrite)};
    std::size_t done = 0;
    // No words means no command at all and kOk, unlike repeatRead, which refuses an empty span.
    while (done < words.size()) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, words.size() - done));
        qv::Report report(record, qv::RepeatWrite);
        report.put8(coreOf(record, tap));
        report.put32(count);
        report.put8(request);
        report.put8(0);
        // Eight bytes come before the data, so 13 words make 60 bytes and fit in a 64-byte packet.
        for (std::uint32_t i = 0; i < count; ++i)
            report.put32(words[done + i]);
        if (ProbeResult status = checkRepeat(report); status != kOk)
            return status;
        // Moves on only after the probe has confirmed the chunk. If a later chunk fails, the
        // earlier ones have already been written.
        done += count;
    }
    return kOk;
}

// Packs queued transfers into as few reports as the limits allow and runs them one after the
// other. `wordsRead` grows only after a report's reply has passed all checks, so after a failure
// it tells how many words of earlier reports are in `out`.
ProbeResult QuiverDriver::startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                                         std::span<std::uint32_t> out, std::uint32_t &wordsRead)
{
    wordsRead = 0;
    // Checked under SWD as well, because there the value goes into the top byte of SELECT.
    if (core > 0xFF)
        return kInvalidApIndex;
    const std::size_t packet = record.packetSize;
    const std::uint32_t readLimit = qv::wordsPerReport(record.packetSize);
    if (readLimit == 0)
        return probe::ProbeError{kTransferError, qv::commandName(qv::Transfers)};
    // The report fills until this length, counted from the report ID.
    const std::size_t fillLimit = packet - qv::kFramingBytes;
    // Under SWD `core` picks the AP; under JTAG it picks the TAP through coreOf, and AP 0 is
    // selected.
    const auto selectByte = static_cast<std::uint8_t>(record.swd() ? core : 0);

    QueuedTransfer entry;
    // One entry is taken ahead, so the loops know whether another report is needed before they
    // finish this one.
    bool more = source.next(entry);
    while (more) {
        qv::Report report(record, qv::Transfers);
        report.put8(coreOf(record, core));
        report.put16(0); // entry count, set when the report is full
        std::uint32_t entries = 0;
        std::uint32_t reads = 0;
        while (more) {
            // Bits 0 to 3 may be set: AP or DP, read or write, and the two address bits. 0x0D
            // passes, since 0x0D & 0xF3 is 1, while 0x10 is refused.
            if ((entry.request & 0xF3) > 3) {
                std::fputs("ProbeQuiver_CMStartTransfers: Fatal error\n", stderr);
                return malformed();
            }
            const std::uint8_t request = entry.request;
            // An AP access needs the right AP selected, so a SELECT write is put in front when the
            // last core differs. For core 2 under SWD its value is 0x02000000, which also sets the
            // bank bits to 0.
            if (reg::request::isAp(request) && record.lastCoreIndex != core) {
                report.put8(reg::Select::kWrite);
                report.put32(static_cast<std::uint32_t>(selectByte) << 24);
                ++entries;
                record.lastCoreIndex = static_cast<std::uint16_t>(core);
            } else if (request == reg::Select::kWrite) {
                // The caller's own SELECT write counts as selecting this core, so no second one is
                // put before its next AP access.
                record.lastCoreIndex = static_cast<std::uint16_t>(core);
            }
            report.put8(request);
            if (reg::request::isRead(request)) {
                ++reads;
            } else {
                report.put32(entry.value);
            }
            ++entries;
            more = source.next(entry);
            // Tested after each entry. With 64-byte packets another is added only while size() is
            // at most 52; a SELECT and a write add at most 10, giving 62. Reads stop at 14, whose
            // reply takes 6 + 4 * 14 = 62 bytes.
            if (1 + report.size() >= fillLimit || reads > readLimit)
                break;
        }
        // Offset 2 is the placeholder after code and core. The count includes the SELECT writes
        // added here, not just the caller's entries.
        report.set16(2, entries);

        // The entry taken to see whether more follow is in no report: on a
        // failure it goes back with the rest.
        auto failed = [&](ProbeResult status) {
            if (more)
                source.giveBack(1);
            return status;
        };
        if (ProbeResult status = report.exchange(false); status != kOk)
            return failed(status);
        if (ProbeResult status = report.wireAnswer(2); status != kOk)
            return failed(status);
        // Passes on the probe's own code, where statusByte would turn it into 255.
        if (const std::uint8_t code = report.byte(1); code != 0)
            return failed(probe::ProbeError{code, qv::commandName(qv::Transfers)});
        const std::uint32_t count = report.u16(4);
        // Never more words than were asked for, than the reply holds or than the caller has room for.
        if (count != reads || 6 + 4 * static_cast<std::size_t>(count) > record.answerLength ||
            wordsRead + count > out.size())
            return failed(malformed());
        for (std::uint32_t i = 0; i < count; ++i)
            out[wordsRead++] = report.u32(6 + 4 * static_cast<std::size_t>(i));
    }
    return kOk;
}

} // namespace quiver::drivers
