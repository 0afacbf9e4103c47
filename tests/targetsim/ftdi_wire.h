// What an FTDI channel's pins reach on the target, as a probe wires them:
// TDI drives SWDIO (directly while the host drives it, else through a
// resistor), TDO reads the SWDIO line, TMS (low bit 3, which also enables
// the host's SWDIO driver) clocks the JTAG TAPs. Under SWD a bit-level
// engine answers requests on the line; the SWJ-DP sees every host-driven
// bit for its line reset and switch detection.
#pragma once

#include "tests/targetsim/mpsse_engine.h"

#include <string>
#include <vector>

namespace TargetSim {

class Target;

class SwdJtagWire : public MpsseWire
{
public:
    SwdJtagWire(Target &target, std::vector<std::string> &log) : target_(target), log_(log) {}

    bool clock(const MpssePins &pins) override;
    // The next `count` read parity bits the target sends are wrong.
    void corruptReadParity(unsigned count) { corruptParity_ += count; }

private:
    enum class Phase {
        Idle,
        Request,
        Lockout,
        LineReset,
        Turnaround,
        Ack,
        ReadData,
        ReadParity,
        FinalTurnaround,
        WriteTurnaround,
        WriteData,
        WriteParity,
        Skip
    };

    bool swdClock(bool hostBit);
    void requestDone();

    Target &target_;
    std::vector<std::string> &log_;
    Phase phase_ = Phase::Idle;
    unsigned count_ = 0;   // bits of the current phase so far
    unsigned onesRun_ = 0; // host-driven ones in a row
    uint8_t request_ = 0;  // bits in wire order, first bit in bit 0
    uint8_t dpRequest_ = 0;
    uint8_t ack_ = 0; // wire encoding: OK 1, WAIT 2, FAULT 4
    uint32_t data_ = 0;
    bool parity_ = false;
    unsigned corruptParity_ = 0;
};

} // namespace TargetSim
