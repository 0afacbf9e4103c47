#include "probeserver/drivers/dap_transfer.h"

#include "probeserver/drivers/dap_commands.h"

#include <algorithm>
#include <deque>
#include <vector>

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
    const ProbeResult sent = send();
    if (sent != kOk) {
        valuesRead = 0;
        return sent;
    }
    return receive(values, valuesRead);
}

ProbeResult TransferBatch::send()
{
    if (count_ > 255)
        return kProbeFailure;
    packet_.set8(2, count_);
    const ProbeResult status = packet_.send();
    return status == kOk ? status : failure(status, std::nullopt, probe::ack::kNone);
}

ProbeResult TransferBatch::receive(std::span<std::uint32_t> values, std::uint32_t &valuesRead)
{
    valuesRead = 0;
    const ProbeResult status = packet_.receive();
    if (status != kOk)
        return failure(status, std::nullopt, probe::ack::kNone);
    if (!packet_.has(3)) {
        packet_.record().answersUncertain = true;
        return failure(kTransferError, std::nullopt, probe::ack::kNone);
    }
    const std::uint8_t ack = packet_.byte(2);
    const ProbeResult checked = checkTransferAnswer(ack, packet_.byte(1), count_);
    if (checked != kOk) {
        // The count covers the transfers done; a posted write whose check
        // failed counts as done, so a full count blames the last one.
        const std::uint32_t done = packet_.byte(1);
        return failure(checked, count_ > 0 ? std::min(done, count_ - 1) : 0, ack);
    }
    takeIn(count_);
    if (!packet_.has(3 + 4 * static_cast<std::size_t>(reads_))) {
        packet_.record().answersUncertain = true;
        return failure(kTransferError, std::nullopt, probe::ack::kNone);
    }
    const std::uint32_t kept = std::min<std::uint32_t>(reads_, static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t i = 0; i < kept; ++i)
        values[i] = packet_.u32(3 + 4 * i);
    valuesRead = kept;
    return kOk;
}

void TransferBatch::dropAnswer()
{
    dap::dropAnswer(packet_);
}

std::uint32_t packetsInFlight(ProbeRecord &record)
{
    if (record.packetCount == 0) {
        std::vector<std::uint8_t> data;
        const ProbeResult status = info(record, kInfoPacketCount, data);
        record.packetCount = status == kOk && data.size() == 1 && data[0] > 0 ? data[0] : 1;
    }
    return std::min<std::uint32_t>(record.packetCount, kMaxPacketsInFlight);
}

void dropAnswer(DapPacket &packet)
{
    (void)packet.receive(); // whatever it says, the queue has already failed
    packet.record().accessContext.tarKnown = false;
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
probe::ProbeError blockFailure(ProbeRecord &record, ProbeResult status, std::uint8_t request,
                               std::span<const std::uint32_t> words, std::optional<std::uint32_t> failedAt,
                               std::uint8_t ack)
{
    probe::ProbeError error = status.error();
    error.command = commandName(TransferBlock);
    error.ack = ack;
    if (failedAt)
        takeInBlock(record, request, words, *failedAt);
    record.accessContext.name(error, request);
    return error;
}

// One DAP_TransferBlock packet of a run: `count` words from word `start`.
struct BlockPacket {
    DapPacket packet;
    std::size_t start;
    std::uint32_t count;
};

// Checks the answer of one block packet; read words go to `read` at the packet's place.
ProbeResult receiveBlock(BlockPacket &block, std::uint8_t request, std::span<const std::uint32_t> written,
                         std::span<std::uint32_t> read)
{
    DapPacket &packet = block.packet;
    ProbeRecord &record = packet.record();
    const auto words = written.empty() ? written : written.subspan(block.start, block.count);
    const ProbeResult status = packet.receive();
    if (status != kOk)
        return blockFailure(record, status, request, words, std::nullopt, probe::ack::kNone);
    if (!packet.has(4)) {
        record.answersUncertain = true;
        return blockFailure(record, kTransferError, request, words, std::nullopt, probe::ack::kNone);
    }
    const std::uint8_t ack = packet.byte(3);
    const std::uint32_t done = packet.u16(1);
    const ProbeResult checked = checkTransferAnswer(ack, done, block.count);
    if (checked != kOk)
        return blockFailure(record, checked, request, words, block.count > 0 ? std::min(done, block.count - 1) : 0,
                            ack);
    if (!read.empty() && !packet.has(4 + 4 * static_cast<std::size_t>(block.count))) {
        record.answersUncertain = true;
        return blockFailure(record, kTransferError, request, words, std::nullopt, probe::ack::kNone);
    }
    takeInBlock(record, request, words, block.count);
    for (std::uint32_t i = 0; i < block.count && !read.empty(); ++i)
        read[block.start + i] = packet.u32(4 + 4 * i);
    return kOk;
}

// A block of `total` words in DAP_TransferBlock packets of at most
// (packet size - 5) / 4 words, behind the setup writes' DAP_Transfer packet
// when there are any, with up to the probe's packet count in flight. Writes
// take their words from `written`, reads put them into `read`. The first
// failure, in packet order, is the answer; no packet goes out after it.
//
// A read's blocks go out with its setup: when the setup fails, their data
// is dropped. A write's blocks go out only once its setup is answered OK,
// since blocks behind a failed TAR write would land at the previous TAR.
// Later blocks of a write stay in flight behind earlier ones: when one
// fails, TAR has moved on by the words written before it, so the words
// behind it land lower inside the run, never outside it.
ProbeResult runBlocks(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request, std::size_t total,
                      std::span<const std::uint32_t> written, std::span<std::uint32_t> read,
                      std::span<const QueuedTransfer> setup)
{
    const std::uint32_t perPacket = blockWordsPerPacket(record.packetSize);
    const std::size_t packets = (total + perPacket - 1) / perPacket + (setup.empty() ? 0 : 1);
    const std::uint32_t depth = packets > 1 ? packetsInFlight(record) : 1;
    std::optional<TransferBatch> lead; // the setup packet while its answer is due
    if (!setup.empty()) {
        lead.emplace(record, dapIndex);
        for (const QueuedTransfer &entry : setup)
            lead->add(entry.request, entry.value);
        const ProbeResult sent = lead->send();
        if (sent != kOk)
            return sent;
        if (!isRead(request)) {
            std::uint32_t none = 0;
            const ProbeResult answered = lead->receive({}, none);
            lead.reset();
            if (answered != kOk)
                return answered;
        }
    }
    std::deque<BlockPacket> inFlight;
    std::size_t queued = 0;
    ProbeResult first = kOk;
    std::optional<std::size_t> unsent; // the first word of a packet that could not be sent
    ProbeResult sendStatus = kOk;
    for (;;) {
        while (first == kOk && !unsent && queued < total && inFlight.size() + (lead ? 1 : 0) < depth) {
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(perPacket, total - queued));
            BlockPacket &block = inFlight.emplace_back(BlockPacket{DapPacket(record, TransferBlock), queued, count});
            block.packet.put8(dapIndex);
            block.packet.put16(count);
            block.packet.put8(request);
            for (std::uint32_t i = 0; i < count && !written.empty(); ++i)
                block.packet.put32(written[queued + i]);
            sendStatus = block.packet.send();
            if (sendStatus != kOk) {
                unsent = queued;
                inFlight.pop_back();
                break;
            }
            queued += count;
        }
        if (lead) {
            std::uint32_t none = 0;
            first = lead->receive({}, none);
            lead.reset();
            continue;
        }
        if (inFlight.empty())
            break;
        if (first == kOk)
            first = receiveBlock(inFlight.front(), request, written, read);
        else
            dropAnswer(inFlight.front().packet);
        inFlight.pop_front();
    }
    if (first == kOk && unsent) // named after the packets before it went through
        first = blockFailure(record, sendStatus, request, {}, std::nullopt, probe::ack::kNone);
    if (first != kOk && record.answersUncertain)
        // An answer went missing or came wrong somewhere in the queue: the
        // answers behind it may have been taken for the packets before them,
        // so no word read is known to come from its own address.
        std::fill(read.begin(), read.end(), 0);
    return first;
}

} // namespace

std::size_t setupWritesPerPacket(const ProbeRecord &record)
{
    constexpr std::size_t kHeadBytes = 3; // command, DAP index, count
    constexpr std::size_t kWriteBytes = 5;
    const std::size_t size = std::min<std::size_t>(record.packetSize, kMaxPacketSize);
    return size > kHeadBytes ? (size - kHeadBytes) / kWriteBytes : 0;
}

bool fitsSetup(const ProbeRecord &record, std::span<const QueuedTransfer> setup)
{
    if (setup.size() > setupWritesPerPacket(record))
        return false;
    return std::none_of(setup.begin(), setup.end(), [](const QueuedTransfer &entry) {
        return isRead(entry.request) || (entry.request & armdebug::request::kOptionsMask) != 0;
    });
}

ProbeResult transferBlockRead(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
                              std::span<std::uint32_t> words, std::span<const QueuedTransfer> setup)
{
    if (words.empty())
        return kTransferQueueFull; // a read of nothing is refused as the driver always has
    return runBlocks(record, dapIndex, armdebug::request::asRead(request), words.size(), {}, words, setup);
}

ProbeResult transferBlockWrite(ProbeRecord &record, std::uint8_t dapIndex, std::uint8_t request,
                               std::span<const std::uint32_t> words, std::span<const QueuedTransfer> setup)
{
    if (words.empty() && setup.empty())
        return kOk;
    const std::uint8_t blockRequest = armdebug::request::asWrite(request & armdebug::request::kRegisterMask);
    return runBlocks(record, dapIndex, blockRequest, words.size(), words, {}, setup);
}

ProbeResult writeAbort(ProbeRecord &record, std::uint8_t dapIndex, std::uint32_t value)
{
    DapPacket packet(record, WriteAbort);
    packet.put8(dapIndex);
    packet.put32(value);
    return statusAnswer(packet);
}

} // namespace quiver::drivers::dap
