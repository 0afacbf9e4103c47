// Peripheral registers that a test scripts: plain storage by default, with
// optional read and write hooks and offsets that answer a bus error.
#pragma once

#include "tests/targetsim/bus_device.h"

#include <functional>
#include <map>
#include <set>

namespace TargetSim {

class ScriptedPeripheral : public BusDevice
{
public:
    using ReadHook = std::function<uint32_t(uint32_t offset, uint32_t stored)>;
    using WriteHook = std::function<void(uint32_t offset, uint32_t value)>;

    void setRegister(uint32_t offset, uint32_t value) { registers_[offset & ~3u] = value; }
    uint32_t registerValue(uint32_t offset) const;
    void setReadHook(ReadHook hook) { readHook_ = std::move(hook); }
    void setWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }
    void faultAt(uint32_t offset) { faults_.insert(offset & ~3u); }

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;

private:
    std::map<uint32_t, uint32_t> registers_;
    std::set<uint32_t> faults_;
    ReadHook readHook_;
    WriteHook writeHook_;
};

} // namespace TargetSim
