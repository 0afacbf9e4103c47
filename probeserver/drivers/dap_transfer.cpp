#include "probeserver/drivers/dap_transfer.h"

#include "probeserver/drivers/dap_commands.h"

#include <algorithm>

namespace quiver::drivers::dap {

using namespace probe::status;

ProbeResult checkTransferAnswer(std::uint8_t ack, std::uint32_t countDone, std::uint32_t countSent)
{
    if (ack == probe::ack::kWait)
        return kWireAckWait;
    if (ack != probe::ack::kOk)
        return kWireAckFault;
    return countDone == countSent ? kOk : kProbeFailure;
}

TransferBatch::TransferBatch(ProbeRecord &record, std::uint8_t dapIndex) : packet_(record, Transfer)
{
    packet_.put8(dapIndex);
    packet_.put8(0); // count, set by run()
}

void TransferBatch::add(std::uint8_t request, std::uint32_t value)
{
    if (count_ < requests_.size()) {
        requests_[count_] = request;
        values_[count_] = value;
    }
    packet_.put8(request);
    if (isRead(request))
        ++reads_;
    else
        packet_.put32(value);
    ++count_;
}

void TransferBatch::takeIn(std::uint32_t done)
{
    AccessContext &context = packet_.record().accessContext;
    const auto known = std::min<std::uint32_t>({done, count_, static_cast<std::uint32_t>(requests_.size())});
    for (std::uint32_t i = 0; i < known; ++i)
        context.apply(requests_[i], values_[i]);
}

probe::ProbeError TransferBatch::failure(ProbeResult status, std::optional<std::uint32_t> failedAt, std::uint8_t ack)
{
    probe::ProbeError error = status.error();
    error.command = commandName(Transfer);
    error.ack = ack;
    if (failedAt)
        takeIn(*failedAt);
    const std::uint32_t named = failedAt ? *failedAt : 0;
    if ((failedAt || count_ == 1) && named < count_ && named < requests_.size())
        packet_.record().accessContext.name(error, requests_[named]);
    return error;
}

ProbeResult TransferBatch::run(std::span<std::uint32_t> values, std::uint32_t &valuesRead)
{
    valuesRead = 0;
    if (count_ > 255)
        return kProbeFailure;
    packet_.set8(2, count_);
    const ProbeResult status = packet_.exchange();
    if (status != kOk)
        return failure(status, std::nullopt, probe::ack::kNone);
    if (!packet_.has(3))
        return failure(kTransferError, std::nullopt, probe::ack::kNone);
    const std::uint8_t ack = packet_.byte(2);
    const ProbeResult checked = checkTransferAnswer(ack, packet_.byte(1), count_);
    if (checked != kOk) {
        // The count covers the transfers done; a posted write whose check
        // failed counts as done, so a full count blames the last one.
        const std::uint32_t done = packet_.byte(1);
        return failure(checked, count_ > 0 ? std::min(done, count_ - 1) : 0, ack);
    }
    takeIn(count_);
    if (!packet_.has(3 + 4 * static_cast<std::size_t>(reads_)))
        return failure(kTransferError, std::nullopt, probe::ack::kNone);
    const std::uint32_t kept = std::min<std::uint32_t>(reads_, static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t i = 0; i < kept; ++i)
        values[i] = packet_.u32(3 + 4 * i);
    valuesRead = kept;
    return kOk;
}

probe::Expected<std::uint32_t> transferRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request)
{
    TransferBatch batch(record, dapIndex);
    batch.add(armdebug::request::asRead(request), 0);
    std::uint32_t read = 0;
    std::uint32_t word = 0;
    const ProbeResult status = batch.run(std::span(&word, 1), read);
    if (!status.ok())
        return status.error();
    return word;
}

ProbeResult transferRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t &value)
{
    const auto word = transferRead(record, dapIndex, request);
    if (word.ok())
        value = word.value();
    return word;
}

ProbeResult transferWrite(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request, std::uint32_t value)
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

// The record's access context takes in `done` words of a block.
void takeInBlock(ProbeRecord &record, std::uint8_t request, std::span<const std::uint32_t> words, std::uint32_t done)
{
    for (std::uint32_t i = 0; i < done; ++i)
        record.accessContext.apply(request, i < words.size() ? words[i] : 0);
}

// A failed block names its register and, for data, the address of the word
// that failed (the words before it went through).
probe::ProbeError blockFailure(DapPacket &packet, ProbeResult status, std::uint8_t request,
                               std::span<const std::uint32_t> words, std::optional<std::uint32_t> failedAt,
                               std::uint8_t ack)
{
    probe::ProbeError error = status.error();
    error.command = commandName(TransferBlock);
    error.ack = ack;
    if (failedAt)
        takeInBlock(packet.record(), request, words, *failedAt);
    packet.record().accessContext.name(error, request);
    return error;
}

// Runs one DAP_TransferBlock of `count` words (`words` are the written ones, empty for reads).
ProbeResult runBlock(DapPacket &packet, std::uint8_t request, std::uint32_t count, std::span<const std::uint32_t> words,
                     bool read)
{
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return blockFailure(packet, status, request, words, std::nullopt, probe::ack::kNone);
    if (!packet.has(4))
        return blockFailure(packet, kTransferError, request, words, std::nullopt, probe::ack::kNone);
    const std::uint8_t ack = packet.byte(3);
    const std::uint32_t done = packet.u16(1);
    const ProbeResult checked = checkTransferAnswer(ack, done, count);
    if (checked != kOk)
        return blockFailure(packet, checked, request, words, count > 0 ? std::min(done, count - 1) : 0, ack);
    if (read && !packet.has(4 + 4 * static_cast<std::size_t>(count)))
        return blockFailure(packet, kTransferError, request, words, std::nullopt, probe::ack::kNone);
    takeInBlock(packet.record(), request, words, count);
    return kOk;
}

} // namespace

ProbeResult transferBlockRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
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
        const std::uint8_t blockRequest = armdebug::request::asRead(request);
        packet.put8(blockRequest);
        const ProbeResult status = runBlock(packet, blockRequest, count, {}, true);
        if (status != kOk)
            return status;
        for (std::uint32_t i = 0; i < count; ++i)
            words[done + i] = packet.u32(4 + 4 * i);
        done += count;
    }
    return kOk;
}

ProbeResult transferBlockWrite(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
                               std::span<const std::uint32_t> words)
{
    const std::uint32_t perPacket = blockWordsPerPacket(record.packetSize);
    std::size_t done = 0;
    while (done < words.size()) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(perPacket, words.size() - done));
        DapPacket packet(record, TransferBlock);
        packet.put8(dapIndex);
        packet.put16(count);
        const std::uint8_t blockRequest = armdebug::request::asWrite(request & armdebug::request::kRegisterMask);
        packet.put8(blockRequest);
        for (std::uint32_t i = 0; i < count; ++i)
            packet.put32(words[done + i]);
        const ProbeResult status = runBlock(packet, blockRequest, count, words.subspan(done, count), false);
        if (status != kOk)
            return status;
        done += count;
    }
    return kOk;
}

ProbeResult writeAbort(ProbeRecord &record, std::uint8_t dapIndex, std::uint32_t value)
{
    DapPacket packet(record, WriteAbort);
    packet.put8(dapIndex);
    packet.put32(value);
    return statusAnswer(packet);
}

} // namespace quiver::drivers::dap
