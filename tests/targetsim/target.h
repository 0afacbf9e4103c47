// One simulated target: debug port and access ports, memory with flash
// controller and scriptable peripherals, the system control space and a
// Cortex-M core that runs in bounded slices.
#pragma once

#include "tests/targetsim/access_log.h"
#include "tests/targetsim/cortex_m_core.h"
#include "tests/targetsim/debug_mailbox_ap.h"
#include "tests/targetsim/debug_port.h"
#include "tests/targetsim/fault_plan.h"
#include "tests/targetsim/flash_controller.h"
#include "tests/targetsim/jtag_chain.h"
#include "tests/targetsim/mem_ap.h"
#include "tests/targetsim/memory_map.h"
#include "tests/targetsim/scripted_peripheral.h"
#include "tests/targetsim/system_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace TargetSim {

struct TargetConfig {
    uint32_t flashBase = 0x00000000;
    uint32_t flashSize = 0x00040000;
    uint32_t flashSectorSize = 0x1000;
    uint32_t flashPageSize = 0x100;
    uint32_t flashControllerBase = 0x40022000;
    bool flashErasedReadsFault = false;     // debug reads of erased flash pages are bus errors
    unsigned flashResetAtCommand = 0;       // the k-th flash-controller command resets the system
    std::optional<uint32_t> flashCorruptAt; // the flash byte that reads back wrong after programming
    uint32_t ramBase = 0x20000000;
    uint32_t ramSize = 0x00020000;
    uint32_t peripheralBase = 0x40000000; // scripted peripheral block
    uint32_t peripheralSize = 0x00010000;
    std::vector<uint32_t> peripheralFaults; // addresses in the peripheral block that answer a bus error
    uint32_t bootAddress = 0x00000000;      // vector table used at reset
    SystemControlConfig scs;
    MemApConfig memAp;
    DebugPortConfig dp;
    bool nonMemoryAp = true; // AP 1
    uint32_t nonMemoryApIdr = 0x001C0000;
    // AP 2 is a debug mailbox; with lockedUntilMailbox the MEM-AP refuses
    // memory access until the mailbox starts a debug session.
    bool debugMailbox = false;
    bool lockedUntilMailbox = false;
    std::vector<TapConfig> taps = {TapConfig{}};
    unsigned sliceInstructions = 2000; // instructions run between probe requests
};

class Target
{
public:
    explicit Target(const TargetConfig &config = {});
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    // Runs the core for one slice when it is not halted.
    void advance() { run(config_.sliceInstructions); }
    // Runs at most maxInstructions; answers how many retired.
    uint64_t run(uint64_t maxInstructions);

    void reset(bool system);
    // nRESET line: low holds the system in reset, the rising edge releases it.
    void setResetPin(bool high);
    bool resetPin() const { return !resetHeld_; }

    bool loadImage(uint32_t address, const Bytes &bytes) { return memory_.load(address, bytes); }
    // A peripheral raises external interrupt line (IRQ number) line.
    void pendInterrupt(unsigned line) { scs_->nvic().setPending(16 + line, true); }

    const TargetConfig &config() const { return config_; }
    DebugPort &dp() { return *dp_; }
    MemAp &memAp() { return *memAp_; }
    DebugMailboxAp *mailbox() { return mailboxAp_.get(); }
    MemoryMap &memory() { return memory_; }
    CortexMCore &core() { return *core_; }
    SystemControl &scs() { return *scs_; }
    FlashController &flash() { return *flash_; }
    ScriptedPeripheral &peripherals() { return peripherals_; }
    JtagChain &jtag() { return jtag_; }
    AccessLog &log() { return log_; }
    FaultPlan &faults() { return faults_; }
    uint64_t retired() const { return retired_; }

    // Bytes the target sends on its SWO pin (ITM packets).
    std::function<void(const Bytes &)> onSwo;

private:
    bool executeOne();
    bool takeFault();
    enum class PendingResult { None, Taken, Lockup };
    PendingResult takePendingException();

    TargetConfig config_;
    AccessLog log_;
    FaultPlan faults_;
    MemoryMap memory_;
    std::unique_ptr<CortexMCore> core_;
    std::unique_ptr<SystemControl> scs_;
    std::unique_ptr<FlashController> flash_;
    ScriptedPeripheral peripherals_;
    std::unique_ptr<MemAp> memAp_;
    std::unique_ptr<PlainAccessPort> plainAp_;
    std::unique_ptr<DebugMailboxAp> mailboxAp_;
    std::unique_ptr<DebugPort> dp_;
    JtagChain jtag_;
    bool resetHeld_ = false;
    bool watchHit_ = false;
    // A reset the core's own AIRCR write asks for happens once its
    // instruction has retired: inside the instruction the emulator would
    // overwrite the PC the reset loads. 0 none, 1 core, 2 system.
    bool inInstruction_ = false;
    int resetAfterInstruction_ = 0;
    uint64_t retired_ = 0;
};

} // namespace TargetSim
