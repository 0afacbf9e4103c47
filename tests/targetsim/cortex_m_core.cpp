#include "tests/targetsim/cortex_m_core.h"

#include <unicorn/unicorn.h>

#include <stdexcept>

namespace TargetSim {

namespace {
constexpr uint32_t kExceptionBkpt = 7; // QEMU's EXCP_BKPT

struct MmioContext {
    BusDevice* device;
};

void hookInterrupt(uc_engine* uc, uint32_t number, void* user)
{
    auto* flags = static_cast<std::pair<bool*, bool*>*>(user);
    if (number == kExceptionBkpt)
        *flags->first = true;
    else
        *flags->second = true;
    uc_emu_stop(uc);
}

void hookMemory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user)
{
    auto* core = static_cast<std::function<void(uint32_t, unsigned, bool)>*>(user);
    if (*core)
        (*core)(static_cast<uint32_t>(address), static_cast<unsigned>(size),
                type == UC_MEM_WRITE);
}

int gprId(unsigned n)
{
    static const int ids[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                UC_ARM_REG_R4,  UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
                                UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,  UC_ARM_REG_PC};
    return ids[n];
}
} // namespace

// Heap-held so that the hook user pointers stay valid.
static std::pair<bool*, bool*>* flagPair(bool* a, bool* b) { return new std::pair<bool*, bool*>(a, b); }

CortexMCore::CortexMCore(MemoryMap& map) : map_(map)
{
    if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) != UC_ERR_OK)
        throw std::runtime_error("cannot open the Cortex-M emulator");
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M7);
    uc_hook hook;
    flags_ = flagPair(&breakpointHit_, &otherException_);
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(hookInterrupt), flags_, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(hookMemory), &onDataAccess, 1, 0);
}

CortexMCore::~CortexMCore()
{
    uc_close(uc_);
    delete flags_;
}

uint64_t CortexMCore::mmioRead(uc_struct*, uint64_t offset, unsigned size, void* user)
{
    auto* device = static_cast<BusDevice*>(user);
    uint32_t value = 0;
    const uint32_t off = static_cast<uint32_t>(offset);
    if (size == 1 || size == 2 || size == 4) {
        if (off % size != 0 || !device->read(off, size, value))
            value = 0;
    }
    return value;
}

void CortexMCore::mmioWrite(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
    auto* device = static_cast<BusDevice*>(user);
    const uint32_t off = static_cast<uint32_t>(offset);
    if ((size == 1 || size == 2 || size == 4) && off % size == 0)
        device->write(off, size, static_cast<uint32_t>(value));
}

void CortexMCore::attachMemory()
{
    for (const MemoryMap::Region& r : map_.regions()) {
        if (r.kind == MemoryMap::Kind::Device) {
            uc_mmio_map(uc_, r.base, r.size, mmioRead, r.device, mmioWrite, r.device);
        } else {
            const uint32_t perms = r.kind == MemoryMap::Kind::Ram
                                       ? UC_PROT_ALL
                                       : (UC_PROT_READ | UC_PROT_EXEC);
            uc_mem_map_ptr(uc_, r.base, r.size, perms, r.storage);
        }
    }
}

CortexMCore::StepResult CortexMCore::step()
{
    breakpointHit_ = false;
    otherException_ = false;
    const uint32_t start = pc();
    const uc_err err = uc_emu_start(uc_, start | 1, 0xFFFFFFFF, 0, 1);
    if (breakpointHit_) {
        setPc(start); // the BKPT does not retire: the debugger sees its address
        return StepResult::Breakpoint;
    }
    if (err != UC_ERR_OK || otherException_)
        return StepResult::Fault;
    return StepResult::Retired;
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

bool CortexMCore::readRegister(unsigned regsel, uint32_t& value) const
{
    value = 0;
    if (regsel <= 15) {
        uc_reg_read(uc_, gprId(regsel), &value);
        if (regsel == 15)
            value &= ~1u;
        return true;
    }
    switch (regsel) {
    case 16: uc_reg_read(uc_, UC_ARM_REG_XPSR, &value); return true;
    case 17: uc_reg_read(uc_, UC_ARM_REG_MSP, &value); return true;
    case 18: uc_reg_read(uc_, UC_ARM_REG_PSP, &value); return true;
    case 20: {
        uint32_t control = 0, faultmask = 0, basepri = 0, primask = 0;
        uc_reg_read(uc_, UC_ARM_REG_CONTROL, &control);
        uc_reg_read(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
        uc_reg_read(uc_, UC_ARM_REG_BASEPRI, &basepri);
        uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &primask);
        value = (control & 0xFF) << 24 | (faultmask & 1) << 16 | (basepri & 0xFF) << 8 | (primask & 1);
        return true;
    }
    case 33: uc_reg_read(uc_, UC_ARM_REG_FPSCR, &value); return true;
    default: break;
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
    case 16: uc_reg_write(uc_, UC_ARM_REG_XPSR, &value); return true;
    case 17: uc_reg_write(uc_, UC_ARM_REG_MSP, &value); return true;
    case 18: uc_reg_write(uc_, UC_ARM_REG_PSP, &value); return true;
    case 20: {
        uint32_t primask = value & 1, basepri = (value >> 8) & 0xFF;
        uint32_t faultmask = (value >> 16) & 1, control = (value >> 24) & 0x7;
        uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &primask);
        uc_reg_write(uc_, UC_ARM_REG_BASEPRI, &basepri);
        uc_reg_write(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
        uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
        return true;
    }
    case 33: uc_reg_write(uc_, UC_ARM_REG_FPSCR, &value); return true;
    default: break;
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
    writeRegister(20, 0);
    writeRegister(18, 0);
    writeRegister(17, sp & ~3u);
    uint32_t lr = 0xFFFFFFFF;
    uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
    writeRegister(16, 0x01000000);
    setPc(entry & ~1u);
}

void CortexMCore::invalidateCode(uint32_t address, uint32_t bytes)
{
    uc_ctl_remove_cache(uc_, address, uint64_t(address) + bytes);
}

} // namespace TargetSim
