// DP/AP register access of the CMSIS-DAP driver: single, repeated and batched transfers.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/dap_commands.h"
#include "probeserver/drivers/dap_jtag.h"
#include "probeserver/drivers/dap_transfer.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

namespace quiver::drivers {

using namespace probe::status;

namespace {
constexpr std::uint32_t kAbortAll = armdebug::Abort::kAll;
constexpr std::uint32_t kStickyClear = armdebug::CtrlStat::kStickyErrorsAndWData;
} // namespace

ProbeResult CmsisDapDriver::clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                                        std::uint32_t &after)
{
    const auto index = static_cast<std::uint8_t>(tap);
    // The abort and the ID read are best effort: they put the wire back into a
    // known state, and the CTRL/STAT read below reports whether it is usable.
    (void)dap::writeAbort(record, index, kAbortAll);
    std::uint32_t id = 0;
    if (record.jtag())
        (void)dap::jtagIdcode(record, 0, id);
    else
        (void)dap::transferRead(record, 0, armdebug::Dpidr::kRead);
    ProbeResult status = dap::transferRead(record, index, armdebug::CtrlStat::kRead, before);
    after = before;
    if (status == kOk && (before & kStickyClear) != 0) {
        // Whether the write cleared the bits shows in the read back (`after`).
        (void)dap::transferWrite(record, index, armdebug::CtrlStat::kWrite, before | kStickyClear);
        status = dap::transferRead(record, index, armdebug::CtrlStat::kRead, after);
    }
    return status;
}

ProbeResult CmsisDapDriver::readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value)
{
    return dap::transferRead(record, static_cast<std::uint8_t>(tap), request, value);
}

ProbeResult CmsisDapDriver::writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value)
{
    return dap::transferWrite(record, static_cast<std::uint8_t>(tap), request, value);
}

ProbeResult CmsisDapDriver::repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                       std::span<std::uint32_t> words)
{
    return dap::transferBlockRead(record, static_cast<std::uint8_t>(tap), request, words);
}

ProbeResult CmsisDapDriver::repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                                        std::span<const std::uint32_t> words)
{
    return dap::transferBlockWrite(record, static_cast<std::uint8_t>(tap), request, words);
}

// The setup writes go out in one DAP_Transfer packet ahead of the run's
// DAP_TransferBlock packets, all in flight together; setups one packet does
// not hold go the general way.
ProbeResult CmsisDapDriver::repeatReadAfter(ProbeRecord &record, std::uint32_t tap,
                                            std::span<const QueuedTransfer> setup, std::uint8_t request,
                                            std::span<std::uint32_t> words)
{
    if (words.empty() || !dap::fitsSetup(record, setup))
        return ProbeDriver::repeatReadAfter(record, tap, setup, request, words);
    return dap::transferBlockRead(record, static_cast<std::uint8_t>(tap), request, words, setup);
}

ProbeResult CmsisDapDriver::repeatWriteAfter(ProbeRecord &record, std::uint32_t tap,
                                             std::span<const QueuedTransfer> setup, std::uint8_t request,
                                             std::span<const std::uint32_t> words)
{
    if (!dap::fitsSetup(record, setup))
        return ProbeDriver::repeatWriteAfter(record, tap, setup, request, words);
    return dap::transferBlockWrite(record, static_cast<std::uint8_t>(tap), request, words, setup);
}

ProbeResult CmsisDapDriver::startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                                           std::span<std::uint32_t> out, std::uint32_t &wordsRead)
{
    wordsRead = 0;
    if (core > armdebug::Select::kMaxAp)
        return kInvalidApIndex;
    const std::uint32_t packetSize = record.packetSize;
    if (packetSize < kMinPacketSize || packetSize > kMaxPacketSize)
        return kTransferError;
    const std::size_t byteLimit = packetSize - 10;
    const std::uint32_t readLimit = (packetSize - 10) / 4;
    const auto dapIndex = static_cast<std::uint8_t>(record.swd() ? 0 : core);
    // Under SWD the core is the AP number; under JTAG it is the TAP, whose AP is 0.
    const std::uint32_t select = armdebug::Select::value(record.swd() ? core : 0);

    // Packets go out as they fill, up to the probe's packet count ahead of
    // their answers; the answers come back in order. A packet with a write
    // goes out only once every packet before it is answered OK: a write
    // behind a failed SELECT, CSW or TAR would land where nobody asked, and
    // one behind any failure would be done although the queue failed. Reads
    // stay in flight: after a failure their data is dropped.
    //
    // A failure leaves queued what it leaves with one packet in flight: the
    // entries up to the end of the failed packet are consumed, those taken
    // behind it (in packets whose answers are dropped, in the packet waiting
    // to go out, or not yet packed) go back to the source.
    struct Sent {
        dap::TransferBatch batch;
        std::size_t end; // entries taken up to the end of this packet
    };
    const std::uint32_t depth = dap::packetsInFlight(record);
    std::deque<Sent> inFlight;
    std::optional<dap::TransferBatch> batch;
    std::size_t taken = 0;    // entries taken from the source
    std::size_t packed = 0;   // of them, those in packets
    std::size_t consumed = 0; // up to the end of the last packet answered or failed
    ProbeResult first = kOk;
    auto receiveOldest = [&]() {
        Sent &oldest = inFlight.front();
        std::uint32_t got = 0;
        first = oldest.batch.receive(out.subspan(std::min<std::size_t>(wordsRead, out.size())), got);
        wordsRead += got;
        consumed = oldest.end;
        inFlight.pop_front();
    };
    // With the packet count in flight the oldest answer is read before more
    // entries are taken.
    auto flush = [&]() -> ProbeResult {
        if (batch && batch->count() > batch->reads())
            while (first == kOk && !inFlight.empty())
                receiveOldest();
        if (first == kOk && batch && batch->count() > 0) {
            const ProbeResult sent = batch->send();
            if (sent == kOk) {
                inFlight.push_back(Sent{*batch, packed});
            } else {
                first = sent;
                consumed = packed;
            }
        }
        batch.reset();
        while (first == kOk && !inFlight.empty() && inFlight.size() >= depth)
            receiveOldest();
        return first;
    };
    // The answers still due; after a failure they are read and dropped.
    auto finish = [&]() -> ProbeResult {
        while (!inFlight.empty()) {
            if (first == kOk)
                receiveOldest();
            else {
                inFlight.front().batch.dropAnswer();
                inFlight.pop_front();
            }
        }
        if (first != kOk) {
            source.giveBack(taken - consumed);
            // A SELECT of this queue may have failed, or gone through unanswered.
            record.lastCoreIndex = probes::kNoCoreSelected;
        }
        if (first != kOk && record.answersUncertain) {
            // An answer went missing or came wrong: the answers behind it may
            // have been taken for the packets before them, so no value read
            // is known to belong to its own transfer.
            std::fill_n(out.begin(), std::min<std::size_t>(wordsRead, out.size()), 0);
            wordsRead = 0;
        }
        return first;
    };
    // A packet goes out once its transfers reach the byte limit or its reads
    // exceed the read limit. `queued` is false for the SELECT put in here.
    auto add = [&](std::uint8_t request, std::uint32_t value, bool queued) -> ProbeResult {
        if (!batch)
            batch.emplace(record, dapIndex);
        batch->add(request, value);
        packed += queued ? 1 : 0;
        if (batch->transferBytes() >= byteLimit || batch->reads() > readLimit || batch->count() == 255)
            return flush();
        return kOk;
    };

    QueuedTransfer entry;
    while (source.next(entry)) {
        ++taken;
        if (entry.request & armdebug::request::kOptionsMask) {
            std::fputs("ProbeCMSISDAP_CMStartTransfers: Fatal error\n", stderr);
            // The packets already out are answered first; the packet being
            // built is the failed one, consumed with this entry.
            const ProbeResult sent = finish();
            return sent == kOk ? ProbeResult(kProbeFailure) : sent;
        }
        ProbeResult status = kOk;
        if (dap::isAp(entry.request) && record.lastCoreIndex != core) {
            status = add(armdebug::Select::kWrite, select, false);
            record.lastCoreIndex = static_cast<std::uint16_t>(core);
        }
        if (status == kOk)
            status = add(entry.request, entry.value, true);
        if (status != kOk)
            return finish();
        if (entry.request == armdebug::Select::kWrite)
            record.lastCoreIndex = static_cast<std::uint16_t>(core);
    }
    (void)flush();
    return finish();
}

} // namespace quiver::drivers
