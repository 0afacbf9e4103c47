// Flash Patch and Breakpoint unit (0xE0002000), revision 1 or 2.
#pragma once

#include "tests/targetsim/coresight_ids.h"

#include <cstdint>
#include <vector>

namespace TargetSim {

struct FpbConfig {
    int revision = 2;             // 1: comparators match bits 28:2 below 0x20000000
    unsigned codeComparators = 8; // instruction comparators
    unsigned literalComparators = 0;
};

class Fpb
{
public:
    explicit Fpb(const FpbConfig &config);

    bool read(uint32_t offset, uint32_t &value) const;
    bool write(uint32_t offset, uint32_t value);
    // True when an enabled instruction comparator matches the halfword at pc.
    bool matches(uint32_t pc) const;
    void powerOnReset();
    const FpbConfig &config() const { return config_; }

private:
    FpbConfig config_;
    bool enabled_ = false;
    uint32_t remap_ = 0;
    std::vector<uint32_t> comparators_;
    CoreSightIds ids_;
};

} // namespace TargetSim
