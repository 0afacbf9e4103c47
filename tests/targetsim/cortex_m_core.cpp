/*
 * Drives a Unicorn ARM engine as a steppable Cortex-M core and does exception entry and return in
 * software. Hooks note breakpoints, other exceptions and bad data addresses in the core's fields
 * while one instruction runs; step then reads those fields with the engine's error code to choose
 * its result. RAM and flash-like regions share their storage with the memory map, so stacking and
 * vector fetches through the map see the same bytes as the running code. attachMemory must come
 * before the first step, and reset loads the starting stack pointer and PC.
 */
#include "tests/targetsim/cortex_m_core.h"

#include <unicorn/unicorn.h>

#include <stdexcept>

namespace TargetSim {

namespace {
constexpr uint32_t kExceptionSwi = 2;  // QEMU's EXCP_SWI
constexpr uint32_t kExceptionBkpt = 7; // QEMU's EXCP_BKPT
constexpr uint32_t kExceptionExit = 8; // QEMU's EXCP_EXCEPTION_EXIT

struct MmioContext {
    BusDevice *device;
};

// Lets the C-style interrupt hook write the core's private fields through pointers; it lives until
// the engine is closed.
struct InterruptFlags {
    bool *breakpoint;
    bool *other;
    uint32_t *number;
};

void hookInterrupt(uc_engine *uc, uint32_t number, void *user)
{
    auto *flags = static_cast<InterruptFlags *>(user);
    if (number == kExceptionBkpt)
        *flags->breakpoint = true;
    else
        *flags->other = true;
    *flags->number = number;
    // Ends the run, so that step can sort out the cause.
    uc_emu_stop(uc);
}

void hookMemory(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t, void *user)
{
    // Points at the onDataAccess member itself, so a callback assigned after construction is still
    // seen; an empty one is skipped.
    auto *core = static_cast<std::function<void(uint32_t, unsigned, bool)> *>(user);
    if (*core)
        (*core)(static_cast<uint32_t>(address), static_cast<unsigned>(size), type == UC_MEM_WRITE);
}

// Registered for data reads and writes, not for fetches, so after a fetch fault lastFaultAddress_
// still holds an older address.
bool hookBadAccess(uc_engine *, uc_mem_type, uint64_t address, int, int64_t, void *user)
{
    *static_cast<uint32_t *>(user) = static_cast<uint32_t>(address);
    return false; // not handled: the access faults
}

// A table is needed because Unicorn's ids for SP, LR and PC do not follow R12. n must be 0 to 15.
int gprId(unsigned n)
{
    static const int ids[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
    return ids[n];
}
} // namespace

CortexMCore::CortexMCore(MemoryMap &map) : map_(map)
{
    if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) != UC_ERR_OK)
        throw std::runtime_error("cannot open the Cortex-M emulator");
    // Unicorn accepts a model change only before the engine is initialised, so this precedes the
    // hooks and mappings.
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M7);
    uc_hook hook;
    flags_ = new InterruptFlags{&breakpointHit_, &otherException_, &interruptNumber_};
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(hookInterrupt), flags_, 1, 0);
    // A begin of 1 above an end of 0 makes Unicorn call the hook for every address.
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(hookMemory), &onDataAccess,
                1, 0);
    uc_hook_add(uc_, &hook,
                UC_HOOK_MEM_READ_UNMAPPED | UC_HOOK_MEM_WRITE_UNMAPPED | UC_HOOK_MEM_READ_PROT | UC_HOOK_MEM_WRITE_PROT,
                reinterpret_cast<void *>(hookBadAccess), &lastFaultAddress_, 1, 0);
}

CortexMCore::~CortexMCore()
{
    // Close first: the hooks hold flags_ until the engine is gone.
    uc_close(uc_);
    delete static_cast<InterruptFlags *>(flags_);
}

// offset counts from the region's base. A misaligned or refused read gives 0 to the running code
// rather than a fault.
uint64_t CortexMCore::mmioRead(uc_struct *, uint64_t offset, unsigned size, void *user)
{
    auto *device = static_cast<BusDevice *>(user);
    uint32_t value = 0;
    const uint32_t off = static_cast<uint32_t>(offset);
    if (size == 1 || size == 2 || size == 4) {
        if (off % size != 0 || !device->read(off, size, value))
            value = 0;
    }
    return value;
}

void CortexMCore::mmioWrite(uc_struct *, uint64_t offset, unsigned size, uint64_t value, void *user)
{
    auto *device = static_cast<BusDevice *>(user);
    const uint32_t off = static_cast<uint32_t>(offset);
    if ((size == 1 || size == 2 || size == 4) && off % size == 0)
        device->write(off, size, static_cast<uint32_t>(value));
}

void CortexMCore::attachMemory()
{
    for (const MemoryMap::Region &r : map_.regions()) {
        if (r.kind == MemoryMap::Kind::Device) {
            uc_mmio_map(uc_, r.base, r.size, mmioRead, r.device, mmioWrite, r.device);
        } else {
            const uint32_t perms = r.kind == MemoryMap::Kind::Ram ? UC_PROT_ALL : (UC_PROT_READ | UC_PROT_EXEC);
            // Maps the region's own storage without copying, so it must outlive the engine.
            // Regions other than RAM lack write permission, and a store from code ends as a
            // WriteError.
            uc_mem_map_ptr(uc_, r.base, r.size, perms, r.storage);
        }
    }
}

CortexMCore::StepResult CortexMCore::step()
{
    // The hooks only ever set these flags, so each step has to clear them.
    breakpointHit_ = false;
    otherException_ = false;
    lastFault_ = FaultKind::None;
    const uint32_t start = pc();
    // Bit 0 selects Thumb state, and the final argument limits the run to one instruction.
    const uc_err err = uc_emu_start(uc_, start | 1, 0xFFFFFFFF, 0, 1);
    if (breakpointHit_) {
        setPc(start); // the BKPT does not retire: the debugger sees its address
        return StepResult::Breakpoint;
    }
    if (otherException_ && interruptNumber_ == kExceptionSwi)
        return StepResult::SupervisorCall; // PC is after the SVC
    if (otherException_ && interruptNumber_ == kExceptionExit) {
        uint32_t excReturn = 0;
        uc_reg_read(uc_, UC_ARM_REG_PC, &excReturn);
        // The engine stops with the EXC_RETURN value in PC but bit 0 cleared; 0xFFFFFFF8 becomes
        // 0xFFFFFFF9 again here.
        if (exceptionReturn(excReturn | 1))
            return StepResult::Retired;
        setPc(start);
        lastFault_ = FaultKind::Undefined; // an invalid return is a usage fault
        return StepResult::Fault;
    }
    if (err == UC_ERR_OK && !otherException_)
        return StepResult::Retired;
    setPc(start); // a faulting instruction does not retire
    switch (err) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_READ_UNALIGNED:
        lastFault_ = FaultKind::ReadError;
        break;
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_WRITE_UNALIGNED:
        lastFault_ = FaultKind::WriteError;
        break;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED:
        lastFault_ = FaultKind::FetchError;
        break;
    default:
        // Also taken when the engine reports no error but the hook saw an exception other than
        // BKPT, SVC or exception exit.
        lastFault_ = FaultKind::Undefined;
        break;
    }
    return StepResult::Fault;
}

uint32_t CortexMCore::pc() const
{
    uint32_t v = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &v);
    return v & ~1u;
}

void CortexMCore::setPc(uint32_t pc)
{
    uint32_t v = pc & ~1u;
    uc_reg_write(uc_, UC_ARM_REG_PC, &v);
}

// Returns false, with value 0, for a number that selects no register here.
bool CortexMCore::readRegister(unsigned regsel, uint32_t &value) const
{
    value = 0;
    if (regsel <= 15) {
        uc_reg_read(uc_, gprId(regsel), &value);
        if (regsel == 15)
            value &= ~1u;
        return true;
    }
    switch (regsel) {
    case 16:
        // The emulator keeps the Thumb bit out of XPSR; an M-profile core
        // executes Thumb only, so the bit reads as set.
        uc_reg_read(uc_, UC_ARM_REG_XPSR, &value);
        value |= 1u << 24;
        return true;
    case 17:
        uc_reg_read(uc_, UC_ARM_REG_MSP, &value);
        return true;
    case 18:
        uc_reg_read(uc_, UC_ARM_REG_PSP, &value);
        return true;
    case 20: {
        uint32_t control = 0, faultmask = 0, basepri = 0, primask = 0;
        uc_reg_read(uc_, UC_ARM_REG_CONTROL, &control);
        uc_reg_read(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
        uc_reg_read(uc_, UC_ARM_REG_BASEPRI, &basepri);
        uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &primask);
        // Packs four registers into one word: CONTROL 2 with PRIMASK 1 and the others 0 reads as
        // 0x02000001. writeRegister unpacks the same layout.
        value = (control & 0xFF) << 24 | (faultmask & 1) << 16 | (basepri & 0xFF) << 8 | (primask & 1);
        return true;
    }
    case 33:
        uc_reg_read(uc_, UC_ARM_REG_FPSCR, &value);
        return true;
    default:
        break;
    }
    if (regsel >= 64 && regsel <= 95) {
        uc_reg_read(uc_, UC_ARM_REG_S0 + int(regsel - 64), &value);
        return true;
    }
    return false;
}

bool CortexMCore::writeRegister(unsigned regsel, uint32_t value)
{
    if (regsel <= 15) {
        if (regsel == 15)
            value &= ~1u;
        uc_reg_write(uc_, gprId(regsel), &value);
        return true;
    }
    switch (regsel) {
    case 16:
        uc_reg_write(uc_, UC_ARM_REG_XPSR, &value);
        return true;
    case 17:
        uc_reg_write(uc_, UC_ARM_REG_MSP, &value);
        return true;
    case 18:
        uc_reg_write(uc_, UC_ARM_REG_PSP, &value);
        return true;
    case 20: {
        uint32_t primask = value & 1, basepri = (value >> 8) & 0xFF;
        uint32_t faultmask = (value >> 16) & 1, control = (value >> 24) & 0x7;
        uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &primask);
        uc_reg_write(uc_, UC_ARM_REG_BASEPRI, &basepri);
        uc_reg_write(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
        uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
        return true;
    }
    case 33:
        uc_reg_write(uc_, UC_ARM_REG_FPSCR, &value);
        return true;
    default:
        break;
    }
    if (regsel >= 64 && regsel <= 95) {
        uc_reg_write(uc_, UC_ARM_REG_S0 + int(regsel - 64), &value);
        return true;
    }
    return false;
}

void CortexMCore::reset(uint32_t vtor)
{
    uint32_t zero = 0;
    for (unsigned i = 0; i <= 12; ++i)
        uc_reg_write(uc_, gprId(i), &zero);
    uint32_t sp = 0, entry = 0;
    map_.read(vtor, 4, sp);
    map_.read(vtor + 4, 4, entry);
    // Zero in CONTROL selects the main stack and privileged mode, and zero in the masks lets
    // exceptions through.
    writeRegister(20, 0);
    writeRegister(18, 0);
    writeRegister(17, sp & ~3u);
    uint32_t lr = 0xFFFFFFFF;
    uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
    // Sets just the Thumb bit; the zero exception number means Thread mode.
    writeRegister(16, 0x01000000);
    // Bit 0 of the vector marks Thumb code and is not part of the address: 0x08000101 starts at
    // 0x08000100.
    setPc(entry & ~1u);
}

unsigned CortexMCore::currentException() const
{
    uint32_t xpsr = 0;
    uc_reg_read(uc_, UC_ARM_REG_XPSR, &xpsr);
    return xpsr & 0x1FF;
}

// Lowers sp even when it fails, so callers pass a local copy. Anything but RAM is refused.
bool CortexMCore::push(uint32_t &sp, uint32_t value)
{
    sp -= 4;
    const MemoryMap::Region *r = map_.regionAt(sp, 4);
    return r != nullptr && r->kind == MemoryMap::Kind::Ram && map_.write(sp, 4, value);
}

bool CortexMCore::enterException(unsigned number, uint32_t returnAddress, uint32_t vtor)
{
    uint32_t xpsr = 0, control = 0, lr = 0;
    readRegister(16, xpsr);
    readRegister(14, lr);
    uc_reg_read(uc_, UC_ARM_REG_CONTROL, &control);
    const bool thread = (xpsr & 0x1FF) == 0;
    // Handler mode uses the main stack whatever CONTROL says, so SPSEL (bit 1) counts only in
    // Thread mode.
    const bool process = thread && (control & 2);
    uint32_t sp = 0;
    readRegister(process ? 18 : 17, sp);
    uint32_t stackedXpsr = xpsr & ~(1u << 9);
    // Bit 9 of the stacked xPSR records the padding word. From 0x20001004, sp drops to 0x20001000
    // and the frame starts at 0x20000FE0; the return adds 32 + 4 and is back at 0x20001004.
    if (sp & 4) {
        sp -= 4; // the frame starts on an 8-byte boundary
        stackedXpsr |= 1u << 9;
    }
    // The stack grows down, so xPSR goes first and R0 ends at the lowest address, the order
    // exceptionReturn reads.
    const unsigned order[8] = {16, 15, 14, 12, 3, 2, 1, 0}; // pushed last to first
    for (unsigned reg : order) {
        uint32_t v = 0;
        if (reg == 16)
            v = stackedXpsr;
        else if (reg == 15)
            v = returnAddress;
        else
            readRegister(reg, v);
        if (!push(sp, v))
            return false;
    }
    uint32_t handler = 0;
    if (!map_.read(vtor + 4 * number, 4, handler))
        return false;
    // Core registers change only from here on. An earlier failure leaves them as they were, though
    // some frame words may already be in RAM.
    writeRegister(process ? 18 : 17, sp);
    uint32_t ipsr = number;
    uc_reg_write(uc_, UC_ARM_REG_IPSR, &ipsr);
    // Records where to return: 0xFFFFFFFD Thread mode on PSP, 0xFFFFFFF9 Thread mode on MSP,
    // 0xFFFFFFF1 an interrupted handler.
    uint32_t excReturn = thread ? (process ? 0xFFFFFFFD : 0xFFFFFFF9) : 0xFFFFFFF1;
    uc_reg_write(uc_, UC_ARM_REG_LR, &excReturn);
    setPc(handler & ~1u);
    return true;
}

bool CortexMCore::exceptionReturn(uint32_t excReturn)
{
    // Bit 4 clear would announce a frame with floating-point registers.
    if ((excReturn & 0xFFFFFFE0) != 0xFFFFFFE0 || (excReturn & 0x10) == 0)
        return false; // only basic frames are ever stacked here
    const bool toThread = excReturn & 8;
    const bool process = excReturn & 4;
    if (process && !toThread)
        return false;
    uint32_t sp = 0;
    readRegister(process ? 18 : 17, sp);
    uint32_t frame[8];
    // The whole frame is read before any register is written, so a bad stack leaves the core
    // unchanged and step can report the fault.
    for (unsigned i = 0; i < 8; ++i) {
        const MemoryMap::Region *r = map_.regionAt(sp + 4 * i, 4);
        if (r == nullptr || r->kind == MemoryMap::Kind::Device || !map_.read(sp + 4 * i, 4, frame[i]))
            return false;
    }
    sp += 32 + ((frame[7] & (1u << 9)) ? 4 : 0);
    // Must be taken before IPSR is overwritten below.
    const unsigned leaving = currentException();
    const unsigned regs[6] = {0, 1, 2, 3, 12, 14};
    // frame[0] to frame[5] hold R0-R3, R12 and LR; frame[6] is the return address and frame[7] the
    // xPSR.
    for (unsigned i = 0; i < 6; ++i)
        writeRegister(regs[i], frame[i]);
    uint32_t ipsr = toThread ? 0 : (frame[7] & 0x1FF);
    uc_reg_write(uc_, UC_ARM_REG_IPSR, &ipsr);
    if (toThread) {
        uint32_t control = 0;
        uc_reg_read(uc_, UC_ARM_REG_CONTROL, &control);
        // SPSEL must follow the stack named by EXC_RETURN, so Thread mode resumes on the stack
        // that held its frame.
        control = process ? (control | 2) : (control & ~2u);
        uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
    }
    writeRegister(process ? 18 : 17, sp);
    // Keeps the N, Z, C, V, Q and GE flags and forces the Thumb bit; the exception number was
    // restored through IPSR above.
    uint32_t flags = (frame[7] & 0xF80F0000) | 0x01000000;
    uc_reg_write(uc_, UC_ARM_REG_XPSR_NZCVQG, &flags);
    setPc(frame[6] & ~1u);
    // Called last, so the callback finds the interrupted context already restored.
    if (onExceptionReturn)
        onExceptionReturn(leaving);
    return true;
}

void CortexMCore::masks(bool &primask, bool &faultmask, uint32_t &basepri) const
{
    uint32_t p = 0, f = 0, b = 0;
    uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &p);
    uc_reg_read(uc_, UC_ARM_REG_FAULTMASK, &f);
    uc_reg_read(uc_, UC_ARM_REG_BASEPRI, &b);
    primask = p & 1;
    faultmask = f & 1;
    basepri = b & 0xFF;
}

// Unicorn caches translated code and does not notice writes made directly to the shared storage,
// so call this after changing code that way. The end is exclusive and computed in 64 bits:
// 0xFFFFFF00 plus 0x100 does not wrap to 0.
void CortexMCore::invalidateCode(uint32_t address, uint32_t bytes)
{
    uc_ctl_remove_cache(uc_, address, uint64_t(address) + bytes);
}

} // namespace TargetSim
