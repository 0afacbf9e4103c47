/*
 * Models a memory access port that turns register accesses into reads and writes of the memory
 * map. CSW sets the item size and address increment, TAR holds the address, and a data register
 * access uses both, so they must be set up first. All memory traffic passes through oneAccess,
 * which applies the refusals set up for a word and places data in its byte lanes.
 */
#include "tests/targetsim/mem_ap.h"

#include <stdexcept>

namespace TargetSim {

namespace {
constexpr uint32_t kCswWritable = 0xFF000F37; // Prot, DbgSwEnable, Mode, AddrInc, Size
}

MemAp::MemAp(MemoryMap &map, const MemApConfig &config)
    : map_(map), config_(config), csw_(config.cswReset & kCswWritable)
{
    const uint32_t b = config.incrementBoundary;
    if (b < 4 || (b & (b - 1)) != 0)
        throw std::invalid_argument("the TAR increment boundary must be a power of two");
}

uint32_t MemAp::csw() const
{
    // The device enable bit is added on reading and lies outside the writable mask, so a CSW write
    // cannot change it.
    return csw_ | (config_.deviceEnabled ? 0x40 : 0);
}

void MemAp::advanceTar(uint32_t bytes)
{
    const uint32_t boundary = config_.incrementBoundary;
    // Only the bits below the boundary count up; with a boundary of 0x400, 0x200003FC plus 4 wraps
    // to 0x20000000.
    tar_ = (tar_ & ~(boundary - 1)) | ((tar_ + bytes) & (boundary - 1));
}

bool MemAp::refused(uint32_t address, bool isWrite)
{
    Refusal &r = refused_;
    // Only accesses of the chosen direction to the chosen word use up the counters. With skip 1
    // and count 2, the first passes, the next two fail and later ones pass.
    if (r.count == 0 || isWrite != r.writes || (address & ~3u) != r.address)
        return false;
    if (r.skip > 0) {
        --r.skip;
        return false;
    }
    --r.count;
    return true;
}

bool MemAp::oneAccess(uint32_t address, unsigned size, bool isWrite, uint32_t &laneValue)
{
    // Data sits in the byte lanes that the address selects.
    address &= ~(size - 1);
    if (refused(address, isWrite))
        return false;
    const unsigned shift = (address & 3u) * 8;
    // Size 4 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = size == 4 ? 0xFFFFFFFF : ((1u << (8 * size)) - 1);
    if (isWrite)
        return map_.write(address, size, (laneValue >> shift) & mask);
    uint32_t v = 0;
    if (!map_.read(address, size, v))
        return false;
    // A narrow read replaces only its own lanes, which lets packed items gather in one word.
    laneValue = size == 4 ? v : (laneValue & ~(mask << shift)) | (v & mask) << shift;
    return true;
}

bool MemAp::dataAccess(bool isWrite, uint32_t &value)
{
    if (!config_.deviceEnabled)
        return false;
    const unsigned size = sizeBytes();
    const uint32_t inc = (csw_ >> 4) & 3;
    if (inc == 2 && size < 4 && config_.packedTransfers) {
        // Packed: one DRW word carries several items at successive addresses.
        if (!isWrite)
            value = 0;
        // With halfwords and TAR at 0x1002, the first item uses bits 31:16 and the second, at
        // 0x1004, bits 15:0. A failure midway leaves TAR at the failing item, with the earlier
        // ones already done.
        for (unsigned i = 0; i < 4 / size; ++i) {
            if (!oneAccess(tar_, size, isWrite, value))
                return false;
            advanceTar(size);
        }
        return true;
    }
    if (!isWrite)
        value = 0;
    if (!oneAccess(tar_, size, isWrite, value))
        return false; // TAR keeps the failing address
    if (inc != 0)
        advanceTar(size);
    return true;
}

bool MemAp::read(uint8_t address, uint32_t &value)
{
    value = 0;
    switch (address) {
    case 0x00:
        value = csw();
        return true;
    case 0x04:
        value = tar_;
        return true;
    case 0x0C:
        return dataAccess(false, value);
    case 0x10:
    case 0x14:
    case 0x18:
    case 0x1C:
        // Banked registers reach the four words of TAR's 16-byte block, ignoring the CSW size and
        // leaving TAR unchanged. With TAR at 0x20000014, register 0x18 accesses 0x20000018.
        return config_.deviceEnabled && oneAccess((tar_ & ~0xFu) + (address - 0x10), 4, false, value);
    case 0xF4:
        value = 0;
        return true; // CFG: little-endian, 32-bit addresses
    case 0xF8:
        value = config_.base;
        return true;
    case 0xFC:
        value = config_.idr;
        return true;
    default:
        return true;
    }
}

bool MemAp::write(uint8_t address, uint32_t value)
{
    switch (address) {
    case 0x00: {
        uint32_t next = value & kCswWritable;
        if ((next & 7) > 2) // unsupported sizes keep the previous size
            next = (next & ~7u) | (csw_ & 7);
        // Increment mode 3, or packed mode where it is not supported, keeps the previous mode
        // while the other fields still change.
        if (((next >> 4) & 3) == 3 || (((next >> 4) & 3) == 2 && !config_.packedTransfers))
            next = (next & ~0x30u) | (csw_ & 0x30);
        csw_ = next;
        return true;
    }
    case 0x04:
        tar_ = value;
        return true;
    case 0x0C:
        return dataAccess(true, value);
    case 0x10:
    case 0x14:
    case 0x18:
    case 0x1C:
        return config_.deviceEnabled && oneAccess((tar_ & ~0xFu) + (address - 0x10), 4, true, value);
    default:
        return true;
    }
}

} // namespace TargetSim
