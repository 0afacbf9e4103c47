// A MEM-AP in front of the target's memory map: CSW, TAR, DRW, BD0-BD3,
// CFG, BASE and IDR.
#pragma once

#include "tests/targetsim/access_port.h"
#include "tests/targetsim/memory_map.h"

namespace TargetSim {

struct MemApConfig {
    uint32_t idr = 0x24770011;  // AHB-AP
    uint32_t base = 0xE00FF003; // ROM table present, ADIv5 format
    uint32_t cswReset = 0x03000040;
    uint32_t incrementBoundary = 1024; // TAR auto-increment wraps inside this block
    bool deviceEnabled = true;
    bool packedTransfers = true;
};

class MemAp : public AccessPort
{
public:
    MemAp(MemoryMap &map, const MemApConfig &config);

    bool read(uint8_t address, uint32_t &value) override;
    bool write(uint8_t address, uint32_t value) override;

    uint32_t csw() const;
    uint32_t tar() const { return tar_; }
    void setDeviceEnabled(bool on) { config_.deviceEnabled = on; }
    // Debug reads (or writes) of the word at `address`: `skip` of them pass,
    // the next `count` answer a bus error. A new plan replaces the last.
    void refuseAccesses(uint32_t address, bool writes, unsigned skip, unsigned count)
    {
        refused_ = {address & ~3u, writes, skip, count};
    }

private:
    unsigned sizeBytes() const { return 1u << (csw_ & 7); }
    bool dataAccess(bool isWrite, uint32_t &value);
    bool oneAccess(uint32_t address, unsigned size, bool isWrite, uint32_t &laneValue);
    void advanceTar(uint32_t bytes);

    MemoryMap &map_;
    MemApConfig config_;
    uint32_t csw_;
    uint32_t tar_ = 0;
    struct Refusal {
        uint32_t address = 0;
        bool writes = false;
        unsigned skip = 0, count = 0;
    } refused_;
    bool refused(uint32_t address, bool isWrite);
};

} // namespace TargetSim
