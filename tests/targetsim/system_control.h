// The private peripheral bus (0xE0000000-0xE00FFFFF): the system control
// space with the core debug registers, FPB, DWT, ITM and TPIU stubs and
// the ROM table. It also holds the core's debug state (halted, sticky
// status bits, reasons in DFSR).
#pragma once

#include <map>

#include "tests/targetsim/bus_device.h"
#include "tests/targetsim/coresight_ids.h"
#include "tests/targetsim/cortex_m_core.h"
#include "tests/targetsim/dwt.h"
#include "tests/targetsim/fpb.h"
#include "tests/targetsim/itm.h"
#include "tests/targetsim/nvic.h"

#include <cstdint>
#include <functional>

namespace TargetSim {

namespace Dhcsr {
constexpr uint32_t Key = 0xA05F0000;
constexpr uint32_t CDebugEn = 1u << 0, CHalt = 1u << 1, CStep = 1u << 2, CMaskInts = 1u << 3, CSnapStall = 1u << 5;
constexpr uint32_t SRegRdy = 1u << 16, SHalt = 1u << 17, SSleep = 1u << 18, SLockup = 1u << 19, SRetireSt = 1u << 24,
                   SResetSt = 1u << 25;
} // namespace Dhcsr

namespace Dfsr {
constexpr uint32_t Halted = 1, Bkpt = 2, DwtTrap = 4, Vcatch = 8, External = 16;
}

struct SystemControlConfig {
    uint32_t cpuid = 0x411FC272; // Cortex-M7 r1p2
    bool fpu = true;             // false: CPACR's CP10/CP11 bits never stick, as on a core without one
    uint32_t ictr = 0x00000003;
    uint32_t systCalib = 0x40002710;
    uint32_t idPfr1 = 0x00000200;
    uint32_t vtorReset = 0;
    FpbConfig fpb;
    unsigned dwtComparators = 4;
};

class SystemControl : public BusDevice
{
public:
    static constexpr uint32_t kBase = 0xE0000000;
    static constexpr uint32_t kSize = 0x00100000;

    SystemControl(const SystemControlConfig &config, CortexMCore &core);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void systemReset() override;

    // Execution state seen by the run loop.
    bool halted() const { return halted_; }
    // A core that never answers C_HALT (held by a stuck bus, say); tests set it.
    void setHaltRefused(bool refused) { haltRefused_ = refused; }
    // A core stuck on a bus transfer: it retires nothing and takes a halt
    // request only with C_SNAPSTALL (which ends the stall) or once the stall
    // ends by itself.
    void setStalled(bool stalled);
    bool stalled() const { return stalled_; }
    bool lockedUp() const { return lockup_; }
    bool sleeping() const { return sleeping_; }
    bool debugEnabled() const { return ctrl_ & Dhcsr::CDebugEn; }
    bool stepping() const { return ctrl_ & Dhcsr::CStep; }
    bool traceEnabled() const { return demcr_ & (1u << 24); }
    uint32_t demcr() const { return demcr_; }
    uint32_t dfsr() const { return dfsr_; }
    uint32_t vtor() const { return vtor_; }

    void enterDebug(uint32_t dfsrBits);
    void instructionRetired() { retireSticky_ = true; }
    void enterLockup() { lockup_ = true; }
    // A core reset happened (the caller restores the registers).
    void noteReset();
    void setSleeping(bool s) { sleeping_ = s; }
    // A fault escalated to HardFault: CFSR gets the cause, HFSR FORCED;
    // a precise data bus error also records BFAR (BFARVALID).
    void recordFault(uint32_t cfsrBits, uint32_t busAddress)
    {
        cfsr_ |= cfsrBits;
        if (cfsrBits & (1u << 9)) {
            cfsr_ |= 1u << 15;
            bfar_ = busAddress;
        }
        hfsr_ |= 1u << 30;
    }

    // AIRCR resets: system is SYSRESETREQ, otherwise VECTRESET.
    std::function<void(bool system)> onResetRequest;
    // A DHCSR write resumed the core with C_STEP set.
    std::function<void()> onStepRequest;

    Fpb &fpb() { return fpb_; }
    Dwt &dwt() { return dwt_; }
    Itm &itm() { return itm_; }
    Nvic &nvic() { return nvic_; }
    bool maskInterrupts() const { return (ctrl_ & Dhcsr::CDebugEn) && (ctrl_ & Dhcsr::CMaskInts); }
    // Writes by the debugger (MEM-AP) rather than by the core.
    bool debugWrite(uint32_t offset, unsigned size, uint32_t value) override;

private:
    bool writeAccess(uint32_t offset, unsigned size, uint32_t value, bool fromDebugger);
    bool readScs(uint32_t offset, uint32_t &value);
    bool writeScs(uint32_t offset, uint32_t value);
    void writeDhcsr(uint32_t value);
    void writeDcrsr(uint32_t value);
    static bool readRomTable(uint32_t offset, uint32_t &value);

    SystemControlConfig config_;
    CortexMCore &core_;
    Fpb fpb_;
    Dwt dwt_;
    Itm itm_;
    Nvic nvic_;
    CoreSightIds scsIds_, tpiuIds_;

    uint32_t ctrl_ = 0; // DHCSR control bits
    bool halted_ = false, lockup_ = false, sleeping_ = false;
    bool haltRefused_ = false, stalled_ = false;
    bool retireSticky_ = false, resetSticky_ = true;
    uint32_t dfsr_ = 0, demcr_ = 0, dcrdr_ = 0;
    bool regReady_ = true; // S_REGRDY; selector 19 (reserved) never completes
    // Plain storage: the debug MCU's configuration register and the TPIU
    // settings a trace set-up writes and reads back.
    uint32_t dbgmcuCr_ = 0;
    std::map<uint32_t, uint32_t> tpiuRegisters_;
    uint32_t aircrPrigroup_ = 0, vtor_ = 0, cpacr_ = 0, shcsr_ = 0, cfsr_ = 0, hfsr_ = 0, bfar_ = 0;
};

} // namespace TargetSim
