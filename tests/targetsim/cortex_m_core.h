// The Cortex-M core: Unicorn in M-class mode executing Thumb code one
// instruction at a time, so that the debug logic can act between any two.
#pragma once

#include "tests/targetsim/memory_map.h"

#include <cstdint>
#include <functional>
#include <utility>

struct uc_struct;

namespace TargetSim {

class CortexMCore
{
public:
    enum class StepResult { Retired, Breakpoint, Fault, SupervisorCall };
    enum class FaultKind { None, ReadError, WriteError, FetchError, Undefined };

    explicit CortexMCore(MemoryMap &map);
    ~CortexMCore();
    CortexMCore(const CortexMCore &) = delete;
    CortexMCore &operator=(const CortexMCore &) = delete;

    // Maps every region of the memory map into the emulator; call once after
    // the map is complete.
    void attachMemory();

    StepResult step();
    uint32_t pc() const;
    void setPc(uint32_t pc);

    // Debug register numbers of DCRSR.REGSEL: 0-15 R0-R15, 16 xPSR, 17 MSP,
    // 18 PSP, 20 CONTROL/FAULTMASK/BASEPRI/PRIMASK, 33 FPSCR, 64-95 S0-S31.
    bool readRegister(unsigned regsel, uint32_t &value) const;
    bool writeRegister(unsigned regsel, uint32_t value);

    // Core reset: SP_main and PC from the vector table at vtor.
    void reset(uint32_t vtor);

    // Exception entry as the hardware does it: a basic frame (R0-R3, R12,
    // LR, return address, xPSR) on the current stack, 8-byte aligned, LR =
    // EXC_RETURN, IPSR = number, PC from the vector table. false when the
    // stacking or vector fetch failed.
    bool enterException(unsigned number, uint32_t returnAddress, uint32_t vtor);
    // Handler mode (IPSR non-zero).
    unsigned currentException() const;
    FaultKind lastFault() const { return lastFault_; }
    // The data address of the last read or write fault.
    uint32_t lastFaultAddress() const { return lastFaultAddress_; }
    void invalidateCode(uint32_t address, uint32_t bytes);

    // An exception return left the handler of this exception number.
    std::function<void(unsigned exception)> onExceptionReturn;

    // PRIMASK, FAULTMASK and BASEPRI, for the execution priority.
    void masks(bool &primask, bool &faultmask, uint32_t &basepri) const;

    // Data accesses of the executing instruction (for DWT watchpoints).
    std::function<void(uint32_t address, unsigned size, bool isWrite)> onDataAccess;

private:
    static uint64_t mmioRead(uc_struct *, uint64_t offset, unsigned size, void *user);
    static void mmioWrite(uc_struct *, uint64_t offset, unsigned size, uint64_t value, void *user);

    bool exceptionReturn(uint32_t excReturn);
    bool push(uint32_t &sp, uint32_t value);

    MemoryMap &map_;
    uc_struct *uc_ = nullptr;
    FaultKind lastFault_ = FaultKind::None;
    uint32_t lastFaultAddress_ = 0;
    uint32_t interruptNumber_ = 0;
    bool breakpointHit_ = false;
    bool otherException_ = false;
    void *flags_ = nullptr; // interrupt hook state
};

} // namespace TargetSim
