/*
 * Models the watchpoint unit as seen from two sides. Register accesses set up the comparators
 * through read and write, while the simulated core reports its progress through tick, dataAccess
 * and instructionMatch. These three return whether a comparator fired and leave a matched bit in
 * its function register for a later read. They rely on matchKind to reduce the two architecture
 * encodings to one set of kinds, and do nothing while traceEnabled is false.
 */
#include "tests/targetsim/dwt.h"

namespace TargetSim {

namespace {
constexpr uint32_t kMatched = 1u << 24;
constexpr uint32_t kCycMatch = 1u << 7;
} // namespace

Dwt::Dwt(unsigned comparators, bool armv8m) : armv8m_(armv8m), comparators_(comparators)
{
    ids_.pid = 0x04000BB002ull;
    ids_.devarch = armv8m ? 0x47701A02 : 0;
}

void Dwt::powerOnReset()
{
    ctrl_ = 0;
    cyccnt_ = 0;
    for (Comparator &c : comparators_)
        c = {};
}

bool Dwt::read(uint32_t offset, uint32_t &value)
{
    if (offset == 0x000) {
        // The top four bits hold the number of comparators, so 4 of them read as 0x40000000 plus
        // the control bits. write masks these bits off.
        value = uint32_t(comparators_.size()) << 28 | ctrl_;
        return true;
    }
    if (offset == 0x004) {
        value = cyccnt_;
        return true;
    }
    if (offset >= 0x020 && offset < 0x020 + 16 * comparators_.size()) {
        // Each comparator takes 16 bytes: offset 0x038 is 0x18 past the first, which gives
        // comparator 1, register 0x8.
        Comparator &c = comparators_[(offset - 0x020) / 16];
        switch ((offset - 0x020) % 16) {
        case 0x0:
            value = c.comp;
            break;
        case 0x4:
            value = armv8m_ ? 0 : c.mask;
            break;
        case 0x8:
            value = c.function;
            c.function &= ~kMatched; // MATCHED clears on read
            break;
        default:
            value = 0;
            break;
        }
        return true;
    }
    if (ids_.read(offset, value))
        return true;
    // Unknown offsets read as 0 and still succeed, so a register read here never fails.
    value = 0;
    return true;
}

bool Dwt::write(uint32_t offset, uint32_t value)
{
    if (offset == 0x000) {
        ctrl_ = value & 0x0FFFFFFF;
        return true;
    }
    if (offset == 0x004) {
        cyccnt_ = value;
        return true;
    }
    if (offset >= 0x020 && offset < 0x020 + 16 * comparators_.size()) {
        Comparator &c = comparators_[(offset - 0x020) / 16];
        switch ((offset - 0x020) % 16) {
        case 0x0:
            c.comp = value;
            break;
        case 0x4:
            if (!armv8m_)
                c.mask = value & 0x1F;
            break;
        case 0x8:
            // The matched bit is carried over because a write may neither set nor clear it; only a
            // read or a power-on reset does away with it.
            c.function = (c.function & kMatched) | (value & (armv8m_ ? 0x00000C3F : 0x00000DBF));
            break;
        default:
            break;
        }
    }
    return true;
}

Dwt::Match Dwt::matchKind(const Comparator &c) const
{
    if (armv8m_) {
        // Bits 5:4 must be 1 for a match to count: 0x15 is a data write watchpoint, while 0x05
        // matches nothing.
        if (((c.function >> 4) & 3) != 1) // ACTION: debug event
            return Match::None;
        switch (c.function & 0xF) {
        case 0x1:
            return Match::Cycle;
        case 0x2:
            return Match::InstructionAddress;
        case 0x4:
            return Match::DataReadWrite;
        case 0x5:
            return Match::DataWrite;
        case 0x6:
            return Match::DataRead;
        default:
            return Match::None;
        }
    }
    const uint32_t f = c.function & 0xF;
    // This bit turns function codes 4 to 7 into cycle matches: 0x87 compares the cycle count, 0x07
    // watches data reads and writes.
    if (c.function & kCycMatch)
        return f >= 4 && f <= 7 ? Match::Cycle : Match::None;
    switch (f) {
    case 4:
        return Match::InstructionAddress;
    case 5:
        return Match::DataRead;
    case 6:
        return Match::DataWrite;
    case 7:
        return Match::DataReadWrite;
    default:
        return Match::None;
    }
}

bool Dwt::addressHits(const Comparator &c, uint32_t address, unsigned size) const
{
    // The mask is the number of low address bits to ignore. With comp 0x20000100 and mask 4 the
    // range is 0x20000100 to 0x2000010F, and a 4-byte access at 0x200000FE hits because its last
    // bytes reach into it. The 64-bit sums keep an access at the top of the address space from
    // wrapping.
    const uint32_t ignore = c.mask >= 32 ? 0xFFFFFFFF : (1u << c.mask) - 1;
    const uint64_t low = c.comp & ~ignore;
    const uint64_t high = low + ignore;
    return uint64_t(address) <= high && uint64_t(address) + size - 1 >= low;
}

bool Dwt::tick(bool traceEnabled)
{
    if (!traceEnabled || (ctrl_ & 1) == 0)
        return false;
    ++cyccnt_;
    bool fired = false;
    if (!comparators_.empty()) {
        // Only comparator 0 can match the cycle count. The test is for equality after the
        // increment, so a count written past comp does not fire until it wraps round.
        Comparator &c = comparators_[0];
        if (matchKind(c) == Match::Cycle && c.comp == cyccnt_) {
            c.function |= kMatched;
            fired = true;
        }
    }
    return fired;
}

bool Dwt::dataAccess(uint32_t address, unsigned size, bool isWrite, bool traceEnabled)
{
    if (!traceEnabled)
        return false;
    bool fired = false;
    // The loop goes on after a hit so that every matching comparator gets its matched bit.
    for (Comparator &c : comparators_) {
        const Match m = matchKind(c);
        const bool kindOk = m == Match::DataReadWrite || (m == Match::DataWrite && isWrite) ||
                            (m == Match::DataRead && !isWrite);
        if (kindOk && addressHits(c, address, size)) {
            c.function |= kMatched;
            fired = true;
        }
    }
    return fired;
}

bool Dwt::instructionMatch(uint32_t pc, bool traceEnabled)
{
    if (!traceEnabled)
        return false;
    bool fired = false;
    for (Comparator &c : comparators_) {
        // Bit 0 of the pc is dropped, and only the first halfword is compared: a comparator on the
        // second half of a 4-byte instruction does not fire.
        if (matchKind(c) == Match::InstructionAddress && addressHits(c, pc & ~1u, 2)) {
            c.function |= kMatched;
            fired = true;
        }
    }
    return fired;
}

} // namespace TargetSim
