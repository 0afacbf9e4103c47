// Faults that tests inject into the wire and into the probe's answers.
#pragma once

#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <vector>

namespace TargetSim {

// Wire faults, counted over DP/AP transaction attempts (1 = the first
// attempt since the plan was set; every WAIT retry is an attempt).
struct WireFault {
    Ack ack;        // Wait, Fault or NoAck
    uint64_t first; // first attempt answered with ack
    uint64_t count; // consecutive attempts answered with ack
};

// Probe faults, counted over CMSIS-DAP commands (1 = the first command).
// Unplug: the probe is pulled out as it finishes the command, which is done
// but never answered.
enum class AnswerFault { None, NoAnswer, WrongEcho, ShortAnswer, Unplug };

struct ProbeFault {
    AnswerFault kind;
    uint64_t command;
};

class FaultPlan
{
public:
    void addWireFault(Ack ack, uint64_t first, uint64_t count = 1) { wire_.push_back({ack, first, count}); }
    void addProbeFault(AnswerFault kind, uint64_t command) { probe_.push_back({kind, command}); }
    void clear()
    {
        wire_.clear();
        probe_.clear();
        attempts_ = 0;
        commands_ = 0;
    }

    // Called once per transaction attempt; Ok means no fault.
    Ack nextAttempt()
    {
        ++attempts_;
        for (const WireFault &f : wire_)
            if (attempts_ >= f.first && attempts_ < f.first + f.count)
                return f.ack;
        return Ack::Ok;
    }
    AnswerFault nextCommand()
    {
        ++commands_;
        for (const ProbeFault &f : probe_)
            if (f.command == commands_)
                return f.kind;
        return AnswerFault::None;
    }
    uint64_t attempts() const { return attempts_; }
    uint64_t commands() const { return commands_; }

private:
    std::vector<WireFault> wire_;
    std::vector<ProbeFault> probe_;
    uint64_t attempts_ = 0;
    uint64_t commands_ = 0;
};

} // namespace TargetSim
