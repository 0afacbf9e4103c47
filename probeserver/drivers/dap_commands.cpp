#include "probeserver/drivers/dap_commands.h"

namespace quiver::drivers::dap {

const char *commandName(std::uint8_t id)
{
    switch (id) {
    case Info:
        return "DAP_Info";
    case Connect:
        return "DAP_Connect";
    case Disconnect:
        return "DAP_Disconnect";
    case TransferConfigure:
        return "DAP_TransferConfigure";
    case Transfer:
        return "DAP_Transfer";
    case TransferBlock:
        return "DAP_TransferBlock";
    case WriteAbort:
        return "DAP_WriteABORT";
    case ResetTarget:
        return "DAP_ResetTarget";
    case SwjPins:
        return "DAP_SWJ_Pins";
    case SwjClock:
        return "DAP_SWJ_Clock";
    case SwjSequence:
        return "DAP_SWJ_Sequence";
    case SwdConfigure:
        return "DAP_SWD_Configure";
    case JtagSequence:
        return "DAP_JTAG_Sequence";
    case JtagConfigure:
        return "DAP_JTAG_Configure";
    case JtagIdcode:
        return "DAP_JTAG_IDCODE";
    case SwoTransport:
        return "DAP_SWO_Transport";
    case SwoMode:
        return "DAP_SWO_Mode";
    case SwoBaudrate:
        return "DAP_SWO_Baudrate";
    case SwoControl:
        return "DAP_SWO_Control";
    case SwoStatus:
        return "DAP_SWO_Status";
    case SwoData:
        return "DAP_SWO_Data";
    case VendorBootConfig:
        return "DAP_Vendor boot configuration";
    default:
        return "DAP command";
    }
}

using namespace probe::status;

ProbeResult info(ProbeRecord &record, std::uint8_t id, std::vector<std::uint8_t> &data)
{
    DapPacket packet(record, Info);
    packet.put8(id);
    const ProbeResult status = packet.exchange();
    data.clear();
    if (status != kOk)
        return status;
    // The device's length byte is clamped to what it actually sent.
    const auto bytes = packet.answerBytes(2, packet.byte(1));
    data.assign(bytes.begin(), bytes.end());
    return kOk;
}

ProbeResult connect(ProbeRecord &record, std::uint8_t port)
{
    DapPacket packet(record, Connect);
    packet.put8(port);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    return packet.has(2) && packet.byte(1) == port ? kOk : kProbeFailure;
}

ProbeResult disconnect(ProbeRecord &record)
{
    DapPacket packet(record, Disconnect);
    return statusAnswer(packet);
}

ProbeResult transferConfigure(ProbeRecord &record, std::uint8_t idleCycles, std::uint16_t waitRetries,
                              std::uint16_t matchRetries)
{
    DapPacket packet(record, TransferConfigure);
    packet.put8(idleCycles);
    packet.put16(waitRetries);
    packet.put16(matchRetries);
    return statusAnswer(packet);
}

ProbeResult resetTarget(ProbeRecord &record)
{
    DapPacket packet(record, ResetTarget);
    return packet.exchange();
}

ProbeResult swjPins(ProbeRecord &record, std::uint8_t output, std::uint8_t select, std::uint8_t &input)
{
    DapPacket packet(record, SwjPins);
    packet.put8(output);
    packet.put8(select);
    packet.put32(kPinWaitMicroseconds);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (!packet.has(2))
        return kTransferError;
    input = packet.byte(1);
    return kOk;
}

ProbeResult swjClock(ProbeRecord &record, std::uint32_t hz)
{
    DapPacket packet(record, SwjClock);
    packet.put32(hz);
    return statusAnswer(packet);
}

ProbeResult swjSequence(ProbeRecord &record, unsigned bits, std::span<const std::uint8_t> data)
{
    if (bits == 0 || bits > 256 || data.size() < (bits + 7) / 8)
        return kProbeFailure;
    DapPacket packet(record, SwjSequence);
    packet.put8(bits == 256 ? 0 : bits);
    packet.putBytes(data.first((bits + 7) / 8));
    return statusAnswer(packet);
}

ProbeResult swdConfigure(ProbeRecord &record, std::uint8_t configuration)
{
    DapPacket packet(record, SwdConfigure);
    packet.put8(configuration);
    return statusAnswer(packet);
}

} // namespace quiver::drivers::dap
