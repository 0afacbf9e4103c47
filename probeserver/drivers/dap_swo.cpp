#include "probeserver/drivers/dap_swo.h"

#include "probeserver/drivers/dap_commands.h"

#include <algorithm>

namespace quiver::drivers::dap {

using namespace probe::status;

ProbeResult checkTraceStatus(std::uint8_t traceStatus)
{
    if ((traceStatus & kTraceActive) == 0)
        return kSwoNotActive;
    if (traceStatus & kTraceStreamError)
        return kSwoStreamError;
    if (traceStatus & kTraceOverrun)
        return kSwoOverrun;
    return kOk;
}

namespace {

ProbeResult oneByteCommand(ProbeRecord &record, std::uint8_t command, std::uint8_t value)
{
    DapPacket packet(record, command);
    packet.put8(value);
    return statusAnswer(packet);
}

} // namespace

ProbeResult swoTransport(ProbeRecord &record, std::uint8_t transport)
{
    return oneByteCommand(record, SwoTransport, transport);
}

ProbeResult swoMode(ProbeRecord &record, std::uint8_t mode)
{
    return oneByteCommand(record, SwoMode, mode);
}

ProbeResult swoControl(ProbeRecord &record, std::uint8_t control)
{
    return oneByteCommand(record, SwoControl, control);
}

ProbeResult swoBaudrate(ProbeRecord &record, std::uint32_t requested, std::uint32_t &set)
{
    DapPacket packet(record, SwoBaudrate);
    packet.put32(requested);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (!packet.has(5))
        return kTransferError;
    set = packet.u32(1);
    return kOk;
}

ProbeResult swoStatus(ProbeRecord &record, std::uint8_t &traceStatus, std::uint32_t &waiting)
{
    DapPacket packet(record, SwoStatus);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (!packet.has(6))
        return kTransferError;
    traceStatus = packet.byte(1);
    waiting = packet.u32(2);
    return checkTraceStatus(traceStatus);
}

ProbeResult swoData(ProbeRecord &record, std::span<std::uint8_t> buffer, SwoDataHead &head, std::uint32_t &delivered)
{
    delivered = 0;
    head = {};
    const std::size_t perPacket = record.packetSize > 4 ? record.packetSize - 4 : 0;
    bool first = true;
    while (delivered < buffer.size()) {
        const auto wanted = static_cast<std::uint16_t>(
            std::min<std::size_t>({buffer.size() - delivered, perPacket, 0xFFFF}));
        DapPacket packet(record, SwoData);
        packet.put16(wanted);
        const ProbeResult status = packet.exchange();
        if (status != kOk)
            return status;
        if (!packet.has(4))
            return kTransferError;
        // The device's count is bounded by what was asked and what arrived.
        const std::size_t count = std::min<std::size_t>({packet.u16(2), wanted, packet.answerSize() - 4});
        // The head is the first answer's; later answers only add their counts.
        if (first) {
            head.command = packet.byte(0);
            head.traceStatus = packet.byte(1);
            first = false;
        }
        const auto bytes = packet.answerBytes(4, count);
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + delivered);
        delivered += static_cast<std::uint32_t>(bytes.size());
        head.count = static_cast<std::uint16_t>(delivered);
        const ProbeResult trace = checkTraceStatus(packet.byte(1));
        if (trace != kOk)
            return trace;
        if (bytes.empty())
            break;
    }
    return kOk;
}

} // namespace quiver::drivers::dap
