// CoreSight identification block (0xFBC..0xFFC of a 4 KB component).
#pragma once

#include <cstdint>

namespace TargetSim {

struct CoreSightIds {
    uint32_t cid = 0xB105E00D; // class in bits 15:12
    uint64_t pid = 0;          // PIDR0..PIDR4 packed, PIDR4 in bits 39:32
    uint32_t devarch = 0;
    uint32_t devtype = 0;
    uint32_t memtype = 0; // ROM tables: 0xFCC is MEMTYPE instead of DEVTYPE

    // Answers a read of offset inside the identification block.
    bool read(uint32_t offset, uint32_t &value) const
    {
        if (offset == 0xFBC) {
            value = devarch;
            return true;
        }
        if (offset == 0xFCC) {
            value = devtype | memtype;
            return true;
        }
        if (offset >= 0xFD0 && offset <= 0xFDC) {
            value = offset == 0xFD0 ? uint32_t(pid >> 32) & 0xFF : 0;
            return true;
        }
        if (offset >= 0xFE0 && offset <= 0xFEC) {
            value = uint32_t(pid >> (8 * ((offset - 0xFE0) / 4))) & 0xFF;
            return true;
        }
        if (offset >= 0xFF0 && offset <= 0xFFC) {
            value = (cid >> (8 * ((offset - 0xFF0) / 4))) & 0xFF;
            return true;
        }
        return false;
    }
};

} // namespace TargetSim
