/*
 * Simulates a JTAG scan chain clock by clock. Each clock first shifts if the chain is in a shift
 * state, then moves the shared state machine and performs the action of the state it enters:
 * capture loads the shift registers, update acts on what was shifted in. The instruction latched
 * by an IR scan decides what later DR scans capture and whether their update reaches the debug
 * port, which must be attached beforehand for such accesses to work.
 */
#include "tests/targetsim/jtag_chain.h"

#include "tests/targetsim/debug_port.h"

#include <stdexcept>

namespace TargetSim {

JtagChain::JtagChain(std::vector<TapConfig> taps)
{
    for (const TapConfig &c : taps) {
        // The upper limit keeps 1u << irLength defined in the BYPASS test and in the IR update
        // mask.
        if (c.irLength < 2 || c.irLength > 31)
            throw std::invalid_argument("TAP IR length must be 2 to 31 bits");
        taps_.push_back({c, c.idcodeInstruction, 0, 1});
    }
    reset();
}

void JtagChain::reset()
{
    state_ = State::TestLogicReset;
    for (Tap &t : taps_)
        t.ir = t.config.idcodeInstruction;
}

// Five clocks with TMS high reach TestLogicReset from any state; from ShiftDr the path is Exit1Dr,
// UpdateDr, SelectDr, SelectIr, TestLogicReset.
JtagChain::State JtagChain::next(State s, bool tms)
{
    switch (s) {
    case State::TestLogicReset:
        return tms ? State::TestLogicReset : State::RunTestIdle;
    case State::RunTestIdle:
        return tms ? State::SelectDr : State::RunTestIdle;
    case State::SelectDr:
        return tms ? State::SelectIr : State::CaptureDr;
    case State::CaptureDr:
        return tms ? State::Exit1Dr : State::ShiftDr;
    case State::ShiftDr:
        return tms ? State::Exit1Dr : State::ShiftDr;
    case State::Exit1Dr:
        return tms ? State::UpdateDr : State::PauseDr;
    case State::PauseDr:
        return tms ? State::Exit2Dr : State::PauseDr;
    case State::Exit2Dr:
        return tms ? State::UpdateDr : State::ShiftDr;
    case State::UpdateDr:
        return tms ? State::SelectDr : State::RunTestIdle;
    case State::SelectIr:
        return tms ? State::TestLogicReset : State::CaptureIr;
    case State::CaptureIr:
        return tms ? State::Exit1Ir : State::ShiftIr;
    case State::ShiftIr:
        return tms ? State::Exit1Ir : State::ShiftIr;
    case State::Exit1Ir:
        return tms ? State::UpdateIr : State::PauseIr;
    case State::PauseIr:
        return tms ? State::Exit2Ir : State::PauseIr;
    case State::Exit2Ir:
        return tms ? State::UpdateIr : State::ShiftIr;
    case State::UpdateIr:
        return tms ? State::SelectDr : State::RunTestIdle;
    }
    return State::TestLogicReset;
}

void JtagChain::capture(bool ir)
{
    for (Tap &t : taps_) {
        if (ir) {
            t.shift = 1; // IR capture pattern ...01
            t.shiftLength = t.config.irLength;
        } else if (t.ir == t.config.idcodeInstruction) {
            t.shift = t.config.idcode;
            t.shiftLength = 32;
        } else if (isDebugAccess(t)) {
            // An ABORT scan does not ask the DP for its state, so it captures the OK code even
            // while an access is waiting.
            uint32_t ack = 0b010;
            if (t.ir != kAbort && dp_->jtagCapture() == Ack::Wait)
                ack = 0b001;
            // The ACK leaves first, as bits shift out from bit 0. A result of 0x12345678 with OK
            // is loaded as 0x91A2B3C2.
            t.shift = uint64_t(dp_->jtagReadResult()) << 3 | ack;
            t.shiftLength = 35;
        } else if (t.ir == (1u << t.config.irLength) - 1) {
            t.shift = 0; // BYPASS
            t.shiftLength = 1;
        } else {
            t.shift = 0; // DPACC, APACC and others: 35-bit registers
            t.shiftLength = 35;
        }
    }
}

bool JtagChain::isDebugAccess(const Tap &t) const
{
    return dp_ != nullptr && t.config.debugPort && (t.ir == kAbort || t.ir == kDpacc || t.ir == kApacc);
}

void JtagChain::update(Tap &t)
{
    if (!isDebugAccess(t))
        return;
    const uint32_t data = static_cast<uint32_t>(t.shift >> 3);
    if (t.ir == kAbort) {
        dp_->jtagAbort(data);
        return;
    }
    // Rearranges the scan's low bits into APnDP in bit 0, RnW in bit 1 and A[3:2] in bits 3:2. An
    // APACC scan with low bits 0b101 reads register 0x8 and gives request 0x0B.
    const uint8_t request = static_cast<uint8_t>((t.ir == kApacc ? 1 : 0) | (t.shift & 1) << 1 |
                                                 ((t.shift >> 1) & 3) << 2);
    dp_->jtagUpdate(request, data);
}

bool JtagChain::clock(bool tms, bool tdi)
{
    bool tdo = false;
    if (state_ == State::ShiftDr || state_ == State::ShiftIr) {
        // TDI enters the TAP with the highest index; TDO leaves TAP 0.
        bool in = tdi;
        // Each TAP's old bit 0 becomes the top bit of the next lower one, so two TAPs in BYPASS
        // delay TDI by two clocks.
        for (size_t i = taps_.size(); i-- > 0;) {
            Tap &t = taps_[i];
            const bool out = t.shift & 1;
            t.shift = (t.shift >> 1) | (uint64_t(in) << (t.shiftLength - 1));
            in = out;
        }
        tdo = in;
    }
    // Moving on after the shift means the clock that leaves a shift state still shifts its bit,
    // while the clock that enters one shifts nothing.
    state_ = next(state_, tms);
    switch (state_) {
    case State::TestLogicReset:
        for (Tap &t : taps_)
            t.ir = t.config.idcodeInstruction;
        break;
    case State::CaptureDr:
        capture(false);
        break;
    case State::CaptureIr:
        capture(true);
        break;
    case State::UpdateDr:
        for (Tap &t : taps_)
            update(t);
        break;
    case State::UpdateIr:
        for (Tap &t : taps_)
            t.ir = static_cast<uint32_t>(t.shift & ((1u << t.config.irLength) - 1));
        break;
    default:
        break;
    }
    return tdo;
}

} // namespace TargetSim
