/*
 * Models the registers of the breakpoint unit and decides whether an instruction address hits a
 * comparator. Register writes fill the control, remap and comparator words, and matches tests the
 * program counter against those same words. No comparator hits until the enable bit is set through
 * the control register. The configured revision selects the write masks, the identification values
 * and the compare rule.
 */
#include "tests/targetsim/fpb.h"

namespace TargetSim {

Fpb::Fpb(const FpbConfig &config) : config_(config), comparators_(config.codeComparators + config.literalComparators, 0)
{
    ids_.pid = config.revision == 2 ? 0x04000BB00Eull : 0x04002BB003ull;
    ids_.devarch = config.revision == 2 ? 0x47701A03 : 0;
}

void Fpb::powerOnReset()
{
    enabled_ = false;
    remap_ = 0;
    for (uint32_t &c : comparators_)
        c = 0;
}

bool Fpb::read(uint32_t offset, uint32_t &value) const
{
    if (offset == 0x000) {
        const uint32_t code = config_.codeComparators;
        // The code comparator count is split, bits 6:4 going to 14:12 and bits 3:0 to 7:4.
        // Revision 2 with 8 code comparators, no literal ones and the unit enabled reads
        // 0x10000081.
        value = uint32_t(config_.revision == 2 ? 1 : 0) << 28 | (code & 0x70) << 8 |
                (config_.literalComparators & 0xF) << 8 | (code & 0xF) << 4 | (enabled_ ? 1 : 0);
        return true;
    }
    if (offset == 0x004) {
        // Revision 1 supports remapping (RMPSPT); revision 2 does not.
        value = config_.revision == 1 ? (0x20000000 | remap_) : 0;
        return true;
    }
    if (offset >= 0x008 && (offset - 0x008) / 4 < comparators_.size()) {
        value = comparators_[(offset - 0x008) / 4];
        return true;
    }
    if (ids_.read(offset, value))
        return true;
    value = 0; // reserved space reads as zero
    return true;
}

bool Fpb::write(uint32_t offset, uint32_t value)
{
    if (offset == 0x000) {
        if (value & 2) // KEY must be written as one
            enabled_ = value & 1;
        return true;
    }
    if (offset == 0x004) {
        if (config_.revision == 1)
            remap_ = value & 0x1FFFFFE0;
        return true;
    }
    if (offset >= 0x008 && (offset - 0x008) / 4 < comparators_.size()) {
        comparators_[(offset - 0x008) / 4] = config_.revision == 1 ? value & 0xDFFFFFFD : value;
        return true;
    }
    return true;
}

bool Fpb::matches(uint32_t pc) const
{
    if (!enabled_)
        return false;
    // Literal comparators sit behind the code ones in the same vector, so this bound keeps them
    // from matching.
    for (unsigned i = 0; i < config_.codeComparators; ++i) {
        const uint32_t c = comparators_[i];
        if ((c & 1) == 0)
            continue;
        if (config_.revision == 2) {
            if ((c & ~1u) == (pc & ~1u))
                return true;
            continue;
        }
        // The top two bits pick the halfword: 1 lower, 2 upper, 3 both. A comparator of 0x80000101
        // hits pc 0x102 but not 0x100.
        const uint32_t replace = c >> 30;
        if (pc >= 0x20000000 || replace == 0 || (c & 0x1FFFFFFC) != (pc & 0x1FFFFFFC))
            continue;
        const bool upper = pc & 2;
        if (replace == 3 || (replace == 1 && !upper) || (replace == 2 && upper))
            return true;
    }
    return false;
}

} // namespace TargetSim
