#include "probeserver/drivers/dap_packet.h"

#include "probeserver/drivers/dap_commands.h"

#include <algorithm>

namespace quiver::drivers {

using namespace probe::status;

namespace {

// Answers read while putting the link back in step: as many as the probe
// can have in flight, and the question's own.
constexpr int kInStepReads = 17;

// After an answer that did not come or did not match its command: a DAP_Info
// question goes out and answers are read and dropped until its own comes
// back, so that no late answer is taken for a later command's. False when
// the probe does not answer it.
bool putAnswersInStep(ProbeRecord &record)
{
    record.answersUncertain = false;
    DapPacket question(record, dap::Info);
    question.put8(dap::kInfoPacketCount);
    bool inStep = false;
    if (question.send() == kOk) {
        const std::uint32_t size = record.packetSize;
        for (int i = 0; i < kInStepReads && !inStep; ++i) {
            record.answer.fill(0);
            if (record.io->read(std::span(record.answer).first(size), size) == 0)
                break; // nothing more comes
            inStep = record.answer[0] == dap::Info;
        }
    }
    record.answerLength = 0;
    record.answersUncertain = !inStep;
    return inStep;
}

} // namespace

DapPacket::DapPacket(ProbeRecord &record, std::uint8_t commandId) : record_(record), id_(commandId)
{
    if (record_.answersUncertain && record_.io != nullptr)
        outOfStep_ = !putAnswersInStep(record_);
    record_.command.fill(0);
    record_.command[1] = commandId;
}

void DapPacket::put8(std::uint32_t value)
{
    if (length_ + 1 > std::min<std::size_t>(record_.packetSize, kMaxPacketSize)) {
        fits_ = false;
        return;
    }
    record_.command[1 + length_++] = static_cast<std::uint8_t>(value);
}

void DapPacket::put16(std::uint32_t value)
{
    put8(value);
    put8(value >> 8);
}

void DapPacket::put32(std::uint32_t value)
{
    put16(value);
    put16(value >> 16);
}

void DapPacket::set8(std::size_t offset, std::uint32_t value)
{
    if (offset < length_)
        record_.command[1 + offset] = static_cast<std::uint8_t>(value);
}

void DapPacket::putBytes(std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes)
        put8(b);
}

ProbeResult DapPacket::exchange()
{
    const ProbeResult status = send();
    return status == kOk ? receive() : status;
}

ProbeResult DapPacket::send()
{
    record_.answerLength = 0;
    const std::uint32_t size = record_.packetSize;
    if (!fits_ || outOfStep_ || record_.io == nullptr || size < kMinPacketSize || size > kMaxPacketSize)
        return probe::ProbeError{kTransferError, dap::commandName(id_)};
    if (!record_.io->write(record_.command, size))
        return probe::ProbeError{kTransferError, dap::commandName(id_)};
    return kOk;
}

ProbeResult DapPacket::receive()
{
    const probe::ProbeError failed{kTransferError, dap::commandName(id_)};
    record_.answerLength = 0;
    const std::uint32_t size = record_.packetSize;
    if (record_.io == nullptr || size < kMinPacketSize || size > kMaxPacketSize)
        return failed;
    record_.answer.fill(0);
    const std::size_t got = record_.io->read(std::span(record_.answer).first(size), size);
    record_.answerLength = std::min<std::size_t>(got, size);
    if (record_.answerLength == 0 || record_.answer[0] != id_) {
        record_.answersUncertain = true;
        return failed;
    }
    return kOk;
}

std::uint8_t DapPacket::byte(std::size_t at) const
{
    return at < record_.answerLength ? record_.answer[at] : 0;
}

std::uint16_t DapPacket::u16(std::size_t at) const
{
    return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

std::uint32_t DapPacket::u32(std::size_t at) const
{
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
}

std::span<const std::uint8_t> DapPacket::answerBytes(std::size_t from, std::size_t count) const
{
    if (from >= record_.answerLength)
        return {};
    return std::span<const std::uint8_t>(record_.answer).subspan(from, std::min(count, record_.answerLength - from));
}

ProbeResult statusAnswer(DapPacket &packet)
{
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (packet.has(2) && packet.byte(1) == 0)
        return kOk;
    return probe::ProbeError{kProbeFailure, dap::commandName(packet.commandId())};
}

} // namespace quiver::drivers
