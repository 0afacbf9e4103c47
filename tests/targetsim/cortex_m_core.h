// The Cortex-M core: Unicorn in M-class mode executing Thumb code one
// instruction at a time, so that the debug logic can act between any two.
#pragma once

#include "tests/targetsim/memory_map.h"

#include <cstdint>
#include <functional>
#include <utility>

struct uc_struct;

namespace TargetSim {

class CortexMCore {
public:
    enum class StepResult { Retired, Breakpoint, Fault };

    explicit CortexMCore(MemoryMap& map);
    ~CortexMCore();
    CortexMCore(const CortexMCore&) = delete;
    CortexMCore& operator=(const CortexMCore&) = delete;

    // Maps every region of the memory map into the emulator; call once after
    // the map is complete.
    void attachMemory();

    StepResult step();
    uint32_t pc() const;
    void setPc(uint32_t pc);

    // Debug register numbers of DCRSR.REGSEL: 0-15 R0-R15, 16 xPSR, 17 MSP,
    // 18 PSP, 20 CONTROL/FAULTMASK/BASEPRI/PRIMASK, 33 FPSCR, 64-95 S0-S31.
    bool readRegister(unsigned regsel, uint32_t& value) const;
    bool writeRegister(unsigned regsel, uint32_t value);

    // Core reset: SP_main and PC from the vector table at vtor.
    void reset(uint32_t vtor);
    void invalidateCode(uint32_t address, uint32_t bytes);

    // Data accesses of the executing instruction (for DWT watchpoints).
    std::function<void(uint32_t address, unsigned size, bool isWrite)> onDataAccess;

private:
    static uint64_t mmioRead(uc_struct*, uint64_t offset, unsigned size, void* user);
    static void mmioWrite(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* user);

    MemoryMap& map_;
    uc_struct* uc_ = nullptr;
    bool breakpointHit_ = false;
    bool otherException_ = false;
    std::pair<bool*, bool*>* flags_ = nullptr;
};

} // namespace TargetSim
