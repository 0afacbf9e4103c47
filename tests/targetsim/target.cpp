/*
 * Joins memory, core, system control, flash and debug ports into one simulated chip and runs its
 * code. run() repeats executeOne(), which checks the run state, takes a pending exception, tests
 * breakpoints, steps the core and turns the outcome into a retired instruction, an exception, a
 * lockup or a debug halt. A single step asked for through DHCSR enters executeOne() by callback,
 * without run(). The system control's reset requests wait until the current instruction is over.
 */
#include "tests/targetsim/target.h"

namespace TargetSim {

namespace {
constexpr uint16_t kWfi = 0xBF30;
constexpr uint16_t kWfe = 0xBF20;
constexpr uint32_t kVcCoreReset = 1;
constexpr uint32_t kVcHardErr = 1u << 10;
constexpr unsigned kNmi = 2, kHardFault = 3, kSvCall = 11;

// These are CFSR bits. Bit 9 has a further effect: recordFault() then stores the bus address in
// BFAR and marks it valid.
uint32_t faultStatusBits(CortexMCore::FaultKind kind)
{
    switch (kind) {
    case CortexMCore::FaultKind::ReadError:
    case CortexMCore::FaultKind::WriteError:
        return 1u << 9; // PRECISERR
    case CortexMCore::FaultKind::FetchError:
        return 1u << 8; // IBUSERR
    case CortexMCore::FaultKind::Undefined:
        return 1u << 16; // UNDEFINSTR
    case CortexMCore::FaultKind::None:
        break;
    }
    return 0;
}
} // namespace

Target::Target(const TargetConfig &config) : config_(config), jtag_(config.taps)
{
    // The copy must be changed before SystemControl is built from it, so that VTOR starts at the
    // same address the core boots from.
    config_.scs.vtorReset = config.bootAddress;
    memory_.addFlash(config.flashBase, config.flashSize);
    memory_.addRam(config.ramBase, config.ramSize);
    core_ = std::make_unique<CortexMCore>(memory_);
    scs_ = std::make_unique<SystemControl>(config_.scs, *core_);
    flash_ = std::make_unique<FlashController>(memory_, config.flashBase, config.flashSize, config.flashSectorSize,
                                               config.flashPageSize);
    memory_.addDevice(config.peripheralBase, config.peripheralSize, &peripherals_);
    // Faulting addresses are configured as absolute ones but the device works with offsets: with a
    // base of 0x40000000, 0x40001000 becomes 0x1000.
    for (const uint32_t address : config.peripheralFaults)
        peripherals_.faultAt(address - config.peripheralBase);
    memory_.addDevice(config.flashControllerBase, 0x1000, flash_.get());
    memory_.addDevice(SystemControl::kBase, SystemControl::kSize, scs_.get());
    core_->attachMemory();
    memory_.onStorageChanged = [this](uint32_t address, uint32_t bytes) { core_->invalidateCode(address, bytes); };
    // A watchpoint is just noted here, in the middle of the instruction. executeOne() halts the
    // core once the instruction has retired.
    core_->onDataAccess = [this](uint32_t address, unsigned size, bool isWrite) {
        if (scs_->dwt().dataAccess(address, size, isWrite, scs_->traceEnabled()))
            watchHit_ = true;
    };
    // Resetting in the middle of core_->step() would change registers the instruction is still
    // using. The request is stored as 1 for a core reset or 2 for a system reset, and the larger
    // wins: 2 followed by 1 stays 2.
    scs_->onResetRequest = [this](bool system) {
        if (!inInstruction_)
            reset(system);
        else if (resetAfterInstruction_ < (system ? 2 : 1))
            resetAfterInstruction_ = system ? 2 : 1;
    };
    flash_->onResetRequest = [this]() { reset(true); };
    flash_->setErasedReadsFault(config.flashErasedReadsFault);
    flash_->setResetAtCommand(config.flashResetAtCommand);
    flash_->setCorruptAt(config.flashCorruptAt);
    core_->onExceptionReturn = [this](unsigned exception) { scs_->nvic().deactivate(exception); };
    scs_->itm().onSwo = [this](const Bytes &bytes) {
        if (onSwo)
            onSwo(bytes);
    };
    // A true result means that no other debug event stopped the core, so the step itself is the
    // reason to halt. After false the core has already halted, or it sleeps, is locked up or could
    // not run.
    scs_->onStepRequest = [this]() {
        if (executeOne())
            scs_->enterDebug(Dfsr::Halted);
    };

    memAp_ = std::make_unique<MemAp>(memory_, config.memAp);
    // The null entry keeps the second place occupied, so the mailbox added below is at index 2
    // with or without a plain access port.
    std::vector<AccessPort *> aps{memAp_.get(), nullptr};
    if (config.nonMemoryAp) {
        plainAp_ = std::make_unique<PlainAccessPort>(config.nonMemoryApIdr);
        aps[1] = plainAp_.get();
    }
    if (config.debugMailbox) {
        mailboxAp_ = std::make_unique<DebugMailboxAp>();
        mailboxAp_->onRequest = [this](uint32_t request) -> uint32_t {
            if ((request & 0xFFFF) != DebugMailboxAp::kStartDebugSession)
                return 1; // unknown command
            memAp_->setDeviceEnabled(true);
            return 0;
        };
        aps.push_back(mailboxAp_.get());
        // The lock is applied just when a mailbox exists, since its start request is what enables
        // the memory port again.
        if (config.lockedUntilMailbox)
            memAp_->setDeviceEnabled(false);
    }
    dp_ = std::make_unique<DebugPort>(config.dp, aps, log_, faults_);
    jtag_.attachDebugPort(dp_.get());
    core_->reset(config.bootAddress);
}

// The order matters: noteReset() clears the halt flag, so the vector catch comes last. The catch
// then stops the core before its first instruction.
void Target::reset(bool system)
{
    if (system)
        memory_.systemReset();
    core_->reset(config_.bootAddress);
    scs_->noteReset();
    watchHit_ = false;
    if (!resetHeld_ && scs_->debugEnabled() && (scs_->demcr() & kVcCoreReset))
        scs_->enterDebug(Dfsr::Vcatch);
}

void Target::setResetPin(bool high)
{
    if (!high) {
        resetHeld_ = true;
        scs_->noteReset();
        return;
    }
    // Going high without having been low does nothing. The flag is cleared before reset(), which
    // skips the vector catch while the pin is held.
    if (resetHeld_) {
        resetHeld_ = false;
        reset(true);
    }
}

// Returns true if the core can go on to another instruction. False does not mean that nothing ran:
// a WFI that puts the core to sleep and an instruction that hits a watchpoint both return it.
bool Target::executeOne()
{
    if (resetHeld_) {
        scs_->noteReset();
        return false;
    }
    if (scs_->halted() || scs_->lockedUp() || scs_->sleeping() || scs_->stalled())
        return false;
    const PendingResult taken = takePendingException();
    if (taken == PendingResult::Lockup)
        return false;
    if (taken == PendingResult::Taken && scs_->stepping())
        return true; // a step into an exception halts at the handler's first instruction
    // Read after exception entry, so a breakpoint on a handler's first instruction is seen in the
    // same call. Code breakpoints are tested before the step and leave the PC on the instruction,
    // which has not run.
    const uint32_t pc = core_->pc();
    const bool debug = scs_->debugEnabled();
    if (debug && scs_->fpb().matches(pc)) {
        scs_->enterDebug(Dfsr::Bkpt);
        return false;
    }
    if (debug && scs_->dwt().instructionMatch(pc, scs_->traceEnabled())) {
        scs_->enterDebug(Dfsr::DwtTrap);
        return false;
    }
    uint32_t opcode = 0;
    if (memory_.read(pc, 2, opcode) && (opcode == kWfi || opcode == kWfe)) {
        // The core sleeps after the instruction until an exception is
        // pending (even a masked one) or the debugger halts it.
        core_->setPc(pc + 2);
        scs_->instructionRetired();
        // Time advances before the check, so an exception that becomes pending on this very tick
        // prevents the sleep.
        scs_->nvic().tick();
        if (scs_->nvic().anyPending())
            return true;
        scs_->setSleeping(true);
        return false;
    }
    // A hit noted earlier is dropped, so the instruction is judged by its own accesses.
    watchHit_ = false;
    inInstruction_ = true;
    const CortexMCore::StepResult result = core_->step();
    inInstruction_ = false;
    // The instruction that asked for the reset counts as retired, and its step result no longer
    // matters. The request is cleared before reset() so that it is not carried out twice.
    if (resetAfterInstruction_ != 0) {
        const bool system = resetAfterInstruction_ == 2;
        resetAfterInstruction_ = 0;
        scs_->instructionRetired();
        ++retired_;
        reset(system);
        return !scs_->halted();
    }
    if (result == CortexMCore::StepResult::Breakpoint) {
        if (!debug)
            return takeFault(); // a BKPT without a debugger escalates to HardFault
        scs_->enterDebug(Dfsr::Bkpt);
        return false;
    }
    if (result == CortexMCore::StepResult::Fault)
        return takeFault();
    if (result == CortexMCore::StepResult::SupervisorCall) {
        // Exception entry can fail, which locks the core up. The NVIC marks the exception active
        // only after a successful entry; the core's exception-return callback ends that state.
        if (!core_->enterException(kSvCall, core_->pc(), scs_->vtor())) {
            scs_->enterLockup();
            return false;
        }
        scs_->nvic().activate(kSvCall);
    }
    scs_->instructionRetired();
    scs_->nvic().tick();
    ++retired_;
    // The tick is made whether or not a debugger is attached, so it must stay outside the
    // condition below, where it could be skipped.
    const bool cycleMatch = scs_->dwt().tick(scs_->traceEnabled());
    if (debug && (watchHit_ || cycleMatch)) {
        scs_->enterDebug(Dfsr::DwtTrap);
        return false;
    }
    return true;
}

// Takes at most one exception per call. C_MASKINTS is passed along with the core's own mask
// registers, so the NVIC can weigh both.
Target::PendingResult Target::takePendingException()
{
    bool primask = false, faultmask = false;
    uint32_t basepri = 0;
    core_->masks(primask, faultmask, basepri);
    const auto exception = scs_->nvic().preempting(primask, faultmask, basepri, scs_->maskInterrupts());
    if (!exception)
        return PendingResult::None;
    if (!core_->enterException(*exception, core_->pc(), scs_->vtor())) {
        scs_->enterLockup();
        return PendingResult::Lockup;
    }
    scs_->nvic().activate(*exception);
    return PendingResult::Taken;
}

bool Target::takeFault()
{
    // Configurable faults are disabled, so every fault escalates to
    // HardFault; a fault while in NMI or HardFault locks the core up.
    const unsigned current = core_->currentException();
    if (current == kNmi || current == kHardFault) {
        scs_->enterLockup();
        return false;
    }
    // The cause is recorded before the handler is entered, so the status registers already hold it
    // there. A faulting instruction is not counted in retired_.
    scs_->recordFault(faultStatusBits(core_->lastFault()), core_->lastFaultAddress());
    if (!core_->enterException(kHardFault, core_->pc(), scs_->vtor())) {
        scs_->enterLockup();
        return false;
    }
    scs_->nvic().activate(kHardFault);
    // The catch comes after entry, so the debugger finds the core in HardFault with the handler
    // still to run.
    if (scs_->debugEnabled() && (scs_->demcr() & kVcHardErr)) {
        scs_->enterDebug(Dfsr::Vcatch);
        return false;
    }
    return true;
}

// The limit counts passes, not retired instructions. A pass spent asleep uses one up: run(100)
// with 40 such passes returns at most 60.
uint64_t Target::run(uint64_t maxInstructions)
{
    const uint64_t before = retired_;
    for (uint64_t i = 0; i < maxInstructions; ++i) {
        if (scs_->halted() || scs_->lockedUp() || scs_->stalled() || resetHeld_)
            break;
        if (scs_->sleeping()) {
            // Time passes while the core sleeps; a pending exception wakes it.
            scs_->nvic().tick();
            if (scs_->nvic().anyPending())
                scs_->setSleeping(false);
            continue;
        }
        // False from a core that has just gone to sleep does not end the run. The remaining passes
        // keep ticking the NVIC, which may wake it; the waking pass itself executes nothing.
        if (!executeOne() && !scs_->sleeping())
            break;
    }
    return retired_ - before;
}

} // namespace TargetSim
