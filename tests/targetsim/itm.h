// Instrumentation Trace Macrocell (0xE0000000): stimulus port writes become
// ITM instrumentation packets on the SWO line.
//
// Registers: STIM0-31 (0x000-0x07C; reads answer FIFOREADY), TER (0xE00),
// TPR (0xE40), TCR (0xE80, bit 0 ITMENA), LAR (0xFB0, 0xC5ACCE55 unlocks),
// LSR (0xFB4). A write to an enabled port while ITMENA and DEMCR.TRCENA are
// set sends a header ((port << 3) | size code 1, 2 or 3 for 1, 2 or 4
// bytes) and the payload, least significant byte first. The TPIU is taken
// to match the probe's SWO settings.
#pragma once

#include "tests/targetsim/coresight_ids.h"
#include "tests/targetsim/sim_types.h"

#include <functional>

namespace TargetSim {

class Itm
{
public:
    Itm() { ids_.pid = 0x04000BB001ull; }

    bool read(uint32_t offset, uint32_t &value) const
    {
        if (offset < 0x80)
            value = 1; // FIFOREADY
        else if (offset == 0xE00)
            value = ter_;
        else if (offset == 0xE40)
            value = tpr_;
        else if (offset == 0xE80)
            value = tcr_;
        else if (offset == 0xFB4)
            value = locked_ ? 3 : 1; // SLI, SLK
        else if (!ids_.read(offset, value))
            value = 0;
        return true;
    }

    void write(uint32_t offset, unsigned size, uint32_t value, bool traceEnabled, bool fromDebugger)
    {
        if (offset == 0xFB0) {
            locked_ = value != 0xC5ACCE55;
            return;
        }
        // The lock guards the configuration against software, not the debugger.
        const bool configWritable = fromDebugger || !locked_;
        if (offset == 0xE00 && size == 4 && configWritable)
            ter_ = value;
        else if (offset == 0xE40 && size == 4 && configWritable)
            tpr_ = value & 0xF;
        else if (offset == 0xE80 && size == 4 && configWritable)
            tcr_ = value & 0x00FF3F1F;
        else if (offset < 0x80)
            stimulus(offset / 4, size, value, traceEnabled);
    }

    void powerOnReset()
    {
        ter_ = tpr_ = tcr_ = 0;
        locked_ = true;
    }

    // Bytes leaving on the SWO pin.
    std::function<void(const Bytes &)> onSwo;

private:
    void stimulus(unsigned port, unsigned size, uint32_t value, bool traceEnabled)
    {
        if (!traceEnabled || !(tcr_ & 1) || !(ter_ & (1u << port)) || !onSwo)
            return;
        const uint8_t code = size == 1 ? 1 : size == 2 ? 2 : 3;
        Bytes packet{static_cast<uint8_t>(port << 3 | code)};
        for (unsigned i = 0; i < size; ++i)
            packet.push_back(static_cast<uint8_t>(value >> (8 * i)));
        onSwo(packet);
    }

    uint32_t ter_ = 0, tpr_ = 0, tcr_ = 0;
    bool locked_ = true;
    CoreSightIds ids_;
};

} // namespace TargetSim
