// Data Watchpoint and Trace unit (0xE0001000): comparators and CYCCNT.
// Armv7-M and Armv8-M comparator encodings are both understood.
#pragma once

#include "tests/targetsim/coresight_ids.h"

#include <cstdint>
#include <vector>

namespace TargetSim {

class Dwt
{
public:
    Dwt(unsigned comparators, bool armv8m);

    bool read(uint32_t offset, uint32_t &value);
    bool write(uint32_t offset, uint32_t value);
    void powerOnReset();

    // One retired instruction; true when a cycle-count comparator fired.
    bool tick(bool traceEnabled);
    // A data access of the core; true when a watchpoint fired.
    bool dataAccess(uint32_t address, unsigned size, bool isWrite, bool traceEnabled);
    // Instruction address compare before execution; true when it fired.
    bool instructionMatch(uint32_t pc, bool traceEnabled);
    uint32_t cycleCount() const { return cyccnt_; }

private:
    struct Comparator {
        uint32_t comp = 0, mask = 0, function = 0;
    };
    enum class Match { None, InstructionAddress, DataRead, DataWrite, DataReadWrite, Cycle };
    Match matchKind(const Comparator &c) const;
    bool addressHits(const Comparator &c, uint32_t address, unsigned size) const;

    bool armv8m_;
    uint32_t ctrl_ = 0;
    uint32_t cyccnt_ = 0;
    std::vector<Comparator> comparators_;
    CoreSightIds ids_;
};

} // namespace TargetSim
