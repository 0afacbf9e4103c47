// Probe information, SWO trace and boot configuration of the CMSIS-DAP driver.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/dap_commands.h"

namespace quiver::drivers {

using namespace probe::status;

namespace {

// Decides what information does with an id: Nothing sends no request, WithLength passes on the
// answer up to its length byte, SixBytes does so only if that length is 4.
enum class InfoShape { Nothing, WithLength, SixBytes };

InfoShape infoShape(std::uint8_t id)
{
    // For example 6 and 0xFF are WithLength, while 0, 7 and 0xF3 fall through to Nothing.
    if ((id >= 1 && id <= 6) || id == 0xF0 || id == 0xF1 || id >= 0xFD)
        return InfoShape::WithLength;
    if (id == 0xF2)
        return InfoShape::SixBytes;
    return InfoShape::Nothing;
}

} // namespace

ProbeResult CmsisDapDriver::information(ProbeRecord &record, std::uint8_t id, std::vector<std::uint8_t> &bytes)
{
    // Cleared first, so each early return leaves it empty and no bytes of an earlier query remain.
    bytes.clear();
    const InfoShape shape = infoShape(id);
    // An id without a known shape counts as success with no bytes; callers must look at the size
    // as well as the status.
    if (shape == InfoShape::Nothing)
        return kOk;
    DapPacket packet(record, dap::Info);
    packet.put8(id);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    const std::uint8_t length = packet.byte(1);
    if (shape == InfoShape::SixBytes && length != 4)
        return kOk;
    // The length byte is the device's word: never pass on more than arrived.
    const auto answer = packet.answerBytes(0, static_cast<std::size_t>(length) + 2);
    // The copy starts at offset 0, so the two leading bytes are included: a length of 4 gives up
    // to 6 bytes.
    bytes.assign(answer.begin(), answer.end());
    return kOk;
}

// This and the methods below pass arguments on without checking their range and return the status
// unchanged.
ProbeResult CmsisDapDriver::swoTransport(ProbeRecord &record, std::uint8_t transport)
{
    return dap::swoTransport(record, transport);
}

ProbeResult CmsisDapDriver::swoMode(ProbeRecord &record, std::uint8_t mode)
{
    return dap::swoMode(record, mode);
}

ProbeResult CmsisDapDriver::swoBaudrate(ProbeRecord &record, std::uint32_t requested, std::uint32_t &set)
{
    return dap::swoBaudrate(record, requested, set);
}

ProbeResult CmsisDapDriver::swoControl(ProbeRecord &record, std::uint8_t control)
{
    return dap::swoControl(record, control);
}

ProbeResult CmsisDapDriver::swoStatus(ProbeRecord &record, std::uint8_t &traceStatus, std::uint32_t &waiting)
{
    return dap::swoStatus(record, traceStatus, waiting);
}

ProbeResult CmsisDapDriver::swoData(ProbeRecord &record, std::span<std::uint8_t> buffer, dap::SwoDataHead &head,
                                    std::uint32_t &delivered)
{
    return dap::swoData(record, buffer, head, delivered);
}

ProbeResult CmsisDapDriver::bootConfig(ProbeRecord &record, dap::BootOperation operation, std::uint8_t argument,
                                       std::uint8_t &value)
{
    return dap::bootConfig(record, operation, argument, value);
}

} // namespace quiver::drivers
