#include "probeserver/drivers/dap_transfer.h"

#include "probeserver/drivers/dap_commands.h"

#include <algorithm>

namespace quiver::drivers::dap {

using namespace probe::status;

namespace {
constexpr std::uint8_t kAckOk = 1;
constexpr std::uint8_t kAckWait = 2;
} // namespace

ProbeResult checkTransferAnswer(std::uint8_t ack, std::uint32_t countDone, std::uint32_t countSent)
{
    if (ack == kAckWait)
        return kWireAckWait;
    if (ack != kAckOk)
        return kWireAckFault;
    return countDone == countSent ? kOk : kProbeFailure;
}

TransferBatch::TransferBatch(ProbeRecord& record, std::uint8_t dapIndex) : packet_(record, Transfer)
{
    packet_.put8(dapIndex);
    packet_.put8(0); // count, set by run()
}

void TransferBatch::add(std::uint8_t request, std::uint32_t value)
{
    packet_.put8(request);
    if (isRead(request))
        ++reads_;
    else
        packet_.put32(value);
    ++count_;
}

ProbeResult TransferBatch::run(std::span<std::uint32_t> values, std::uint32_t& valuesRead)
{
    valuesRead = 0;
    if (count_ > 255)
        return kProbeFailure;
    packet_.set8(2, count_);
    const ProbeResult status = packet_.exchange();
    if (status != kOk)
        return status;
    if (!packet_.has(3))
        return kTransferError;
    const ProbeResult checked = checkTransferAnswer(packet_.byte(2), packet_.byte(1), count_);
    if (checked != kOk)
        return checked;
    if (!packet_.has(3 + 4 * static_cast<std::size_t>(reads_)))
        return kTransferError;
    const std::uint32_t kept = std::min<std::uint32_t>(reads_, static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t i = 0; i < kept; ++i)
        values[i] = packet_.u32(3 + 4 * i);
    valuesRead = kept;
    return kOk;
}

ProbeResult transferRead(ProbeRecord& record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t& value)
{
    TransferBatch batch(record, dapIndex);
    batch.add(armdebug::request::asRead(request), 0);
    std::uint32_t read = 0;
    std::uint32_t word = 0;
    const ProbeResult status = batch.run(std::span(&word, 1), read);
    if (status == kOk)
        value = word;
    return status;
}

ProbeResult transferWrite(ProbeRecord& record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t value)
{
    TransferBatch batch(record, dapIndex);
    batch.add(armdebug::request::asWrite(request), value);
    std::uint32_t read = 0;
    return batch.run({}, read);
}

std::uint32_t blockWordsPerPacket(std::uint32_t packetSize)
{
    return packetSize < kMinPacketSize ? 1 : (packetSize - 5) / 4;
}

namespace {

ProbeResult runBlock(DapPacket& packet, std::uint32_t count, bool read)
{
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (!packet.has(4))
        return kTransferError;
    const ProbeResult checked = checkTransferAnswer(packet.byte(3), packet.u16(1), count);
    if (checked != kOk)
        return checked;
    if (read && !packet.has(4 + 4 * static_cast<std::size_t>(count)))
        return kTransferError;
    return kOk;
}

} // namespace

ProbeResult transferBlockRead(ProbeRecord& record, std::uint8_t dapIndex, std::uint8_t request,
                         std::span<std::uint32_t> words)
{
    if (words.empty())
        return kTransferQueueFull; // a read of nothing is refused as the driver always has
    const std::uint32_t perPacket = blockWordsPerPacket(record.packetSize);
    std::size_t done = 0;
    while (done < words.size()) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(perPacket, words.size() - done));
        DapPacket packet(record, TransferBlock);
        packet.put8(dapIndex);
        packet.put16(count);
        packet.put8(armdebug::request::asRead(request));
        const ProbeResult status = runBlock(packet, count, true);
        if (status != kOk)
            return status;
        for (std::uint32_t i = 0; i < count; ++i)
            words[done + i] = packet.u32(4 + 4 * i);
        done += count;
    }
    return kOk;
}

ProbeResult transferBlockWrite(ProbeRecord& record, std::uint8_t dapIndex, std::uint8_t request,
                          std::span<const std::uint32_t> words)
{
    const std::uint32_t perPacket = blockWordsPerPacket(record.packetSize);
    std::size_t done = 0;
    while (done < words.size()) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(perPacket, words.size() - done));
        DapPacket packet(record, TransferBlock);
        packet.put8(dapIndex);
        packet.put16(count);
        packet.put8(armdebug::request::asWrite(request & armdebug::request::kRegisterMask));
        for (std::uint32_t i = 0; i < count; ++i)
            packet.put32(words[done + i]);
        const ProbeResult status = runBlock(packet, count, false);
        if (status != kOk)
            return status;
        done += count;
    }
    return kOk;
}

ProbeResult writeAbort(ProbeRecord& record, std::uint8_t dapIndex, std::uint32_t value)
{
    DapPacket packet(record, WriteAbort);
    packet.put8(dapIndex);
    packet.put32(value);
    return statusAnswer(packet);
}

} // namespace quiver::drivers::dap
