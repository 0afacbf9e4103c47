// A JTAG scan chain of one or more TAPs with IR/DR, BYPASS and IDCODE.
// Index 0 is the TAP nearest to TDO: its IDCODE comes out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TargetSim {

struct TapConfig {
    uint32_t idcode = 0x4BA00477; // SWJ-DP
    unsigned irLength = 4;
    uint32_t idcodeInstruction = 0xE; // BYPASS is all ones
    bool debugPort = true;            // DAP_Transfer on this TAP reaches the DP
};

class JtagChain {
public:
    enum class State {
        TestLogicReset, RunTestIdle, SelectDr, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr,
        UpdateDr, SelectIr, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr
    };

    explicit JtagChain(std::vector<TapConfig> taps);

    // One TCK cycle with TMS and TDI; answers TDO as sampled before the edge.
    bool clock(bool tms, bool tdi);
    void reset();

    State state() const { return state_; }
    size_t size() const { return taps_.size(); }
    uint32_t instruction(size_t tap) const { return taps_[tap].ir; }
    const TapConfig& config(size_t tap) const { return taps_[tap].config; }

private:
    struct Tap {
        TapConfig config;
        uint32_t ir = 0;
        uint64_t shift = 0;
        unsigned shiftLength = 1;
    };
    static State next(State s, bool tms);
    void capture(bool ir);

    std::vector<Tap> taps_;
    State state_ = State::TestLogicReset;
};

} // namespace TargetSim
