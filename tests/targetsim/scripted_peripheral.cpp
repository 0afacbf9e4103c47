/*
 * Accesses work on 32-bit words keyed by the aligned offset: a read takes its bytes out of the
 * word, a narrower write merges into it, and the hooks get the whole word.
 */
#include "tests/targetsim/scripted_peripheral.h"

namespace TargetSim {

uint32_t ScriptedPeripheral::registerValue(uint32_t offset) const
{
    auto it = registers_.find(offset & ~3u);
    return it == registers_.end() ? 0 : it->second;
}

bool ScriptedPeripheral::read(uint32_t offset, unsigned size, uint32_t &value)
{
    const uint32_t word = offset & ~3u;
    if (faults_.count(word) != 0)
        return false;
    uint32_t v = registerValue(word);
    if (readHook_)
        v = readHook_(word, v);
    const unsigned shift = (offset & 3u) * 8;
    // Size 4 stays apart because shifting 1u by 32 is undefined; a one-byte read at offset 6 takes
    // bits 16 to 23 of word 4.
    value = size == 4 ? v : (v >> shift) & ((1u << (size * 8)) - 1);
    return true;
}

bool ScriptedPeripheral::write(uint32_t offset, unsigned size, uint32_t value)
{
    const uint32_t word = offset & ~3u;
    if (faults_.count(word) != 0)
        return false;
    uint32_t v = registerValue(word);
    if (size == 4) {
        v = value;
    } else {
        const unsigned shift = (offset & 3u) * 8;
        const uint32_t mask = ((1u << (size * 8)) - 1) << shift;
        v = (v & ~mask) | ((value << shift) & mask);
    }
    registers_[word] = v;
    if (writeHook_)
        writeHook_(word, v);
    return true;
}

} // namespace TargetSim
