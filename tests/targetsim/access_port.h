// An access port behind the debug port. Register addresses are the full
// 8-bit AP address (APBANKSEL << 4 | A[3:2] << 2).
#pragma once

#include <cstdint>

namespace TargetSim {

class AccessPort
{
public:
    virtual ~AccessPort() = default;
    // false: the access failed (the DP sets STICKYERR).
    virtual bool read(uint8_t address, uint32_t &value) = 0;
    virtual bool write(uint8_t address, uint32_t value) = 0;
};

// An access port that is not a memory port: IDR and a few plain registers.
class PlainAccessPort : public AccessPort
{
public:
    explicit PlainAccessPort(uint32_t idr) : idr_(idr) {}
    bool read(uint8_t address, uint32_t &value) override
    {
        value = address == 0xFC ? idr_ : regs_[(address >> 2) & 0x3F];
        return true;
    }
    bool write(uint8_t address, uint32_t value) override
    {
        if (address != 0xFC)
            regs_[(address >> 2) & 0x3F] = value;
        return true;
    }

private:
    uint32_t idr_;
    uint32_t regs_[64] = {};
};

} // namespace TargetSim
