/*
 * Sends the boot-configuration vendor command as one request and answer, and hands back the
 * answer's value byte only when its check bytes pass.
 */
#include "probeserver/drivers/dap_vendor.h"

#include "probeserver/drivers/dap_commands.h"

#include <chrono>
#include <thread>

namespace quiver::drivers::dap {

using namespace probe::status;

ProbeResult bootConfig(ProbeRecord &record, BootOperation operation, std::uint8_t argument, std::uint8_t &value)
{
    // The pins settle around an apply.
    const bool apply = operation == BootOperation::ApplyOn || operation == BootOperation::ApplyOff;
    if (apply)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    DapPacket packet(record, VendorBootConfig);
    packet.put8(static_cast<std::uint8_t>(operation));
    packet.put8(argument);
    ProbeResult status = packet.exchange();
    // The length test stands first because bytes 1 to 3 are read after it. On failure the caller's
    // `value` stays as it was.
    if (status == kOk)
        status = packet.has(4) && packet.byte(1) == 0 && packet.byte(2) != 0 ? kOk : kProbeFailure;
    if (status == kOk)
        value = packet.byte(3);
    if (apply)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return status;
}

} // namespace quiver::drivers::dap
