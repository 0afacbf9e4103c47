// SWO capture and the boot configuration vendor command.
#include "tests/targetsim/cmsis_dap_probe.h"

#include "tests/targetsim/cmsis_dap_codes.h"

#include <algorithm>

namespace TargetSim {

using namespace DapCodes;

// Queues target trace bytes in a bounded FIFO, hands them to the host one packet at a time, and
// answers the boot configuration command. feedSwo appends to swo_ while capture is active and
// stops at the first byte that does not fit; swoData drains from the front, so order is kept. The
// overrun flag links them: one sets it, the other reports and clears it.
size_t CmsisDapProbe::feedSwo(const Bytes &bytes)
{
    if (!swoActive_)
        return 0;
    size_t taken = 0;
    for (uint8_t b : bytes) {
        if (swo_.size() >= config_.swoBufferSize) {
            swoOverrun_ = true;
            break;
        }
        swo_.push_back(b);
        ++taken;
    }
    return taken;
}

uint8_t CmsisDapProbe::traceStatus() const
{
    return static_cast<uint8_t>((swoActive_ ? 1 : 0) | (swoOverrun_ ? 0x80 : 0));
}

Bytes CmsisDapProbe::swoData(uint16_t wanted)
{
    // The header takes 4 bytes (command, status, 16-bit count), so a 64-byte packet carries at
    // most 60 trace bytes.
    const size_t room = config_.packetSize - 4u;
    const size_t count = std::min<size_t>({wanted, room, swo_.size()});
    // The status must be taken before the overrun flag is cleared below.
    Bytes r{SwoData, traceStatus()};
    putLe16(r, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        r.push_back(swo_.front());
        swo_.pop_front();
    }
    swoOverrun_ = false; // reported once
    return r;
}

Bytes CmsisDapProbe::bootConfig(uint8_t sub, uint8_t value)
{
    if (!config_.bootControl)
        return {BootConfig, kOk, 0, 0};
    switch (sub) {
    case 0:
        return {BootConfig, kOk, 1, bootValue_};
    case 1:
        bootValue_ = value;
        return {BootConfig, kOk, 1, bootValue_};
    case 2:
        // Reads as 0 until sub-command 3 applies the stored value.
        return {BootConfig, kOk, 1, static_cast<uint8_t>(bootApplied_ ? bootValue_ : 0)};
    case 3:
        bootApplied_ = true;
        return {BootConfig, kOk, 1, bootValue_};
    case 4:
        bootApplied_ = false;
        return {BootConfig, kOk, 1, bootValue_};
    default:
        return {BootConfig, kError, 0, 0};
    }
}

} // namespace TargetSim
