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

private:
    unsigned sizeBytes() const { return 1u << (csw_ & 7); }
    bool dataAccess(bool isWrite, uint32_t &value);
    bool oneAccess(uint32_t address, unsigned size, bool isWrite, uint32_t &laneValue);
    void advanceTar(uint32_t bytes);

    MemoryMap &map_;
    MemApConfig config_;
    uint32_t csw_;
    uint32_t tar_ = 0;
};

} // namespace TargetSim
