// A JTAG scan chain of one or more TAPs with IR/DR, BYPASS and IDCODE.
// Index 0 is the TAP nearest to TDO: its IDCODE comes out first. A TAP with
// a debug port also has the 35-bit DPACC, APACC and ABORT scan registers:
// capture gives ReadResult[34:3] and ACK[2:0] (0b010 OK/FAULT, 0b001 WAIT),
// update starts the access written as data[34:3], A[3:2] in bits 2:1 and
// RnW in bit 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TargetSim {

class DebugPort;

struct TapConfig {
    uint32_t idcode = 0x4BA00477; // SWJ-DP
    unsigned irLength = 4;
    uint32_t idcodeInstruction = 0xE; // BYPASS is all ones
    bool debugPort = true;            // DAP_Transfer on this TAP reaches the DP
};

class JtagChain
{
public:
    enum class State {
        TestLogicReset,
        RunTestIdle,
        SelectDr,
        CaptureDr,
        ShiftDr,
        Exit1Dr,
        PauseDr,
        Exit2Dr,
        UpdateDr,
        SelectIr,
        CaptureIr,
        ShiftIr,
        Exit1Ir,
        PauseIr,
        Exit2Ir,
        UpdateIr
    };

    // JTAG-DP instructions of a TAP with a debug port.
    static constexpr uint32_t kAbort = 0x8, kDpacc = 0xA, kApacc = 0xB;

    explicit JtagChain(std::vector<TapConfig> taps);
    // The SWJ-DP behind the TAPs that have a debug port.
    void attachDebugPort(DebugPort *dp) { dp_ = dp; }

    // One TCK cycle with TMS and TDI; answers TDO as sampled before the edge.
    bool clock(bool tms, bool tdi);
    void reset();

    State state() const { return state_; }
    size_t size() const { return taps_.size(); }
    uint32_t instruction(size_t tap) const { return taps_[tap].ir; }
    const TapConfig &config(size_t tap) const { return taps_[tap].config; }

private:
    struct Tap {
        TapConfig config;
        uint32_t ir = 0;
        uint64_t shift = 0;
        unsigned shiftLength = 1;
    };
    static State next(State s, bool tms);
    void capture(bool ir);
    void update(Tap &tap);
    bool isDebugAccess(const Tap &tap) const;

    std::vector<Tap> taps_;
    State state_ = State::TestLogicReset;
    DebugPort *dp_ = nullptr;
};

} // namespace TargetSim
