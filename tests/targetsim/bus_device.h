// A block of memory-mapped registers reached by the core and the MEM-AP.
#pragma once

#include <cstdint>

namespace TargetSim {

class BusDevice
{
public:
    virtual ~BusDevice() = default;
    // offset is relative to the device base; size is 1, 2 or 4 and the
    // access is naturally aligned. false answers a bus error.
    virtual bool read(uint32_t offset, unsigned size, uint32_t &value) = 0;
    virtual bool write(uint32_t offset, unsigned size, uint32_t value) = 0;
    // A write through the MEM-AP; devices that tell the debugger from the
    // core override it.
    virtual bool debugWrite(uint32_t offset, unsigned size, uint32_t value) { return write(offset, size, value); }
    // Reset by a system reset (debug logic ignores it).
    virtual void systemReset() {}
};

} // namespace TargetSim
