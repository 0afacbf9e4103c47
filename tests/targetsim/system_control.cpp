/*
 * Decodes accesses to the private peripheral bus and keeps the debug state that decides whether
 * the core may run. Reads pick a block by word address and then cut out the requested bytes.
 * Writes from the core and from the debugger meet in writeAccess(), where the ITM alone is told
 * which of the two it was. Writes to DHCSR and DCRSR change the run state and move core registers,
 * while resets and single steps go to the owner through callbacks.
 */
#include "tests/targetsim/system_control.h"

namespace TargetSim {

namespace {
// The bus passes offsets from kBase, so the block addresses are kept in that form: 0xE0001000
// becomes 0x1000. kItm becomes 0, which is why its range checks have no lower bound.
constexpr uint32_t kScs = 0xE000E000 - SystemControl::kBase;
constexpr uint32_t kDwt = 0xE0001000 - SystemControl::kBase;
constexpr uint32_t kFpb = 0xE0002000 - SystemControl::kBase;
constexpr uint32_t kItm = 0xE0000000 - SystemControl::kBase;
constexpr uint32_t kTpiu = 0xE0040000 - SystemControl::kBase;
constexpr uint32_t kRom = 0xE00FF000 - SystemControl::kBase;
constexpr uint32_t kDbgmcuCr = 0xE0042004 - SystemControl::kBase;
// TPIU CSPSR, ACPR, SPPR and FFCR keep what is written.
bool tpiuStored(uint32_t offset)
{
    return offset == 0x004 || offset == 0x010 || offset == 0x0F0 || offset == 0x304;
}
constexpr uint32_t kDemcrMask = 0x010F07F1;

// The part number is in CPUID bits 15:4. The default 0x411FC272 gives 0xC27, a Cortex-M7, so the
// result is false; 0xD20 and 0xD21 are the Cortex-M23 and M33.
bool isArmv8m(uint32_t cpuid)
{
    const uint32_t part = (cpuid >> 4) & 0xFFF;
    return part == 0xD20 || part == 0xD21;
}
} // namespace

// The low four bits of ICTR give the number of interrupt groups of 32, less one: 3 makes (3 + 1) *
// 32 = 128 interrupts. The core is held by reference and must outlive this object.
SystemControl::SystemControl(const SystemControlConfig &config, CortexMCore &core)
    : config_(config), core_(core), fpb_(config.fpb), dwt_(config.dwtComparators, isArmv8m(config.cpuid)),
      nvic_(((config.ictr & 0xF) + 1) * 32), vtor_(config.vtorReset)
{
    scsIds_.pid = 0x04000BB00Cull;
    tpiuIds_.pid = 0x04000BB9A1ull;
    tpiuIds_.cid = 0xB105900D;
    tpiuIds_.devtype = 0x11;
}

// VTOR, the NVIC and the run state are left to noteReset(), because a reset of the core alone has
// to restore them too.
void SystemControl::systemReset()
{
    // Debug logic (DHCSR enable, DEMCR, FPB, DWT) survives a system reset.
    aircrPrigroup_ = 0;
    cpacr_ = 0;
    shcsr_ = 0;
    cfsr_ = 0;
    hfsr_ = 0;
}

// C_DEBUGEN stays set, so a debugger remains attached across the reset. Since the halt is cleared
// here, a vector catch must call enterDebug() after this, not before.
void SystemControl::noteReset()
{
    vtor_ = config_.vtorReset;
    nvic_.reset();
    resetSticky_ = true;
    lockup_ = false;
    stalled_ = false;
    sleeping_ = false;
    halted_ = false;
    ctrl_ &= ~(Dhcsr::CHalt | Dhcsr::CStep);
}

// Reasons add up in DFSR until the debugger writes ones to clear them. C_HALT is set as well, so a
// halt the core took by itself reads back like a requested one.
void SystemControl::enterDebug(uint32_t dfsrBits)
{
    dfsr_ |= dfsrBits;
    halted_ = true;
    sleeping_ = false;
    ctrl_ |= Dhcsr::CHalt;
}

bool SystemControl::readRomTable(uint32_t offset, uint32_t &value)
{
    // The upper bits of an entry are an offset from the table's own address, with wrap-around:
    // 0xE00FF000 + 0xFFF0F000 gives 0xE000E000, the system control space. The zero entry ends the
    // list.
    static const uint32_t entries[] = {0xFFF0F003, 0xFFF02003, 0xFFF03003, 0xFFF01003,
                                       0xFFF41003, 0xFFF42002, 0x00000000};
    if (offset < sizeof entries) {
        value = entries[offset / 4];
        return true;
    }
    CoreSightIds rom;
    rom.cid = 0xB105100D;
    rom.pid = 0x04000BB4C7ull;
    rom.memtype = 1;
    if (!rom.read(offset, value))
        value = 0;
    return true;
}

// Registers are read as whole words whatever the size, so read side effects do not depend on it: a
// byte read of DHCSR also clears its sticky bits.
bool SystemControl::read(uint32_t offset, unsigned size, uint32_t &value)
{
    const uint32_t word = offset & ~3u;
    uint32_t v = 0;
    bool ok = true;
    if (word >= kScs && word < kScs + 0x1000)
        ok = readScs(word - kScs, v);
    else if (word >= kDwt && word < kDwt + 0x1000)
        ok = dwt_.read(word - kDwt, v);
    else if (word >= kFpb && word < kFpb + 0x1000)
        ok = fpb_.read(word - kFpb, v);
    else if (word < kItm + 0x1000)
        itm_.read(word - kItm, v);
    else if (word >= kTpiu && word < kTpiu + 0x1000 && tpiuStored(word - kTpiu))
        v = tpiuRegisters_[word - kTpiu];
    else if (word >= kTpiu && word < kTpiu + 0x1000)
        v = tpiuIds_.read(word - kTpiu, v) ? v : 0;
    else if (word == kDbgmcuCr)
        v = dbgmcuCr_;
    else if (word >= kRom && word < kRom + 0x1000)
        ok = readRomTable(word - kRom, v);
    else
        ok = false;
    if (!ok)
        return false;
    // One byte at offset 1 of 0x411FC272 is shifted by 8 and masked with 0xFF, giving 0xC2. Words
    // skip the mask because a shift by 32 would be undefined.
    const unsigned shift = (offset & 3u) * 8;
    value = size == 4 ? v : (v >> shift) & ((1u << (8 * size)) - 1);
    return true;
}

bool SystemControl::write(uint32_t offset, unsigned size, uint32_t value)
{
    return writeAccess(offset, size, value, false);
}

bool SystemControl::debugWrite(uint32_t offset, unsigned size, uint32_t value)
{
    return writeAccess(offset, size, value, true);
}

// True means the write was accepted, even if it had no effect; false reports a failed access to
// the bus.
bool SystemControl::writeAccess(uint32_t offset, unsigned size, uint32_t value, bool fromDebugger)
{
    // The ITM comes before the size check because it takes byte and halfword writes too, and it is
    // given the size.
    if (offset < kItm + 0x1000) {
        itm_.write(offset - kItm, size, value, traceEnabled(), fromDebugger);
        return true;
    }
    if (size != 4) // the debug registers take word writes only; others are ignored
        return true;
    if (offset >= kScs && offset < kScs + 0x1000)
        return writeScs(offset - kScs, value);
    if (offset >= kDwt && offset < kDwt + 0x1000)
        return dwt_.write(offset - kDwt, value);
    if (offset >= kFpb && offset < kFpb + 0x1000)
        return fpb_.write(offset - kFpb, value);
    if (offset >= kTpiu && offset < kTpiu + 0x1000 && tpiuStored(offset - kTpiu)) {
        tpiuRegisters_[offset - kTpiu] = value;
        return true;
    }
    if (offset == kDbgmcuCr) {
        dbgmcuCr_ = value;
        return true;
    }
    if ((offset >= kTpiu && offset < kTpiu + 0x1000) || (offset >= kRom && offset < kRom + 0x1000))
        return true;
    return false;
}

bool SystemControl::readScs(uint32_t offset, uint32_t &value)
{
    using namespace Dhcsr;
    value = 0;
    // The NVIC's registers lie inside this space, so it is asked first and the switch sees just
    // what it did not claim.
    if (nvic_.read(offset, value, core_.currentException()))
        return true;
    switch (offset) {
    case 0x004:
        value = config_.ictr;
        return true;
    case 0x01C:
        value = config_.systCalib;
        return true;
    case 0xD00:
        value = config_.cpuid;
        return true;
    case 0xD08:
        value = vtor_;
        return true;
    case 0xD0C:
        // The upper half reads as 0xFA05, not as the key that a write needs. A priority grouping
        // of 3 reads back as 0xFA050300.
        value = 0xFA050000 | aircrPrigroup_ << 8;
        return true;
    case 0xD24:
        value = shcsr_;
        return true;
    case 0xD28:
        value = cfsr_;
        return true;
    case 0xD2C:
        value = hfsr_;
        return true;
    case 0xD38:
        value = bfar_;
        return true;
    case 0xD30:
        value = dfsr_;
        return true;
    case 0xD44:
        value = config_.idPfr1;
        return true;
    case 0xD88:
        value = cpacr_;
        return true;
    case 0xDF0:
        // Status bits are put together on each read rather than stored in ctrl_. Before anything
        // has run, the first read gives 0x02010000 (reset seen, register ready) and the next one
        // 0x00010000.
        value = ctrl_ | (regReady_ ? SRegRdy : 0) | (halted_ ? SHalt : 0) | (sleeping_ ? SSleep : 0) |
                (lockup_ ? SLockup : 0) | (retireSticky_ ? SRetireSt : 0) | (resetSticky_ ? SResetSt : 0);
        retireSticky_ = false; // both sticky bits clear when read
        resetSticky_ = false;
        return true;
    case 0xDF4:
        value = 0;
        return true; // write only
    case 0xDF8:
        value = dcrdr_;
        return true;
    case 0xDFC:
        value = demcr_;
        return true;
    default:
        break;
    }
    if (offset >= 0xFBC) {
        if (!scsIds_.read(offset, value))
            value = 0;
    }
    return true; // the rest of the space reads as zero
}

bool SystemControl::writeScs(uint32_t offset, uint32_t value)
{
    if (nvic_.write(offset, value))
        return true;
    switch (offset) {
    case 0xD08:
        // The vector table is aligned to 128 bytes: 0x080000C0 is stored as 0x08000080.
        vtor_ = value & 0xFFFFFF80;
        break;
    case 0xD0C:
        if ((value >> 16) != 0x05FA)
            break; // without VECTKEY the write is ignored
        aircrPrigroup_ = (value >> 8) & 7;
        // A system reset wins when both request bits are set. The callback may change this
        // object's state through noteReset() before it returns.
        if ((value & 4) && onResetRequest)
            onResetRequest(true);
        else if ((value & 1) && onResetRequest)
            onResetRequest(false);
        break;
    case 0xD24:
        shcsr_ = value;
        break;
    case 0xD28:
        // Ones clear, zeros keep: writing 0x200 to 0x8200 leaves 0x8000.
        cfsr_ &= ~value;
        break;
    case 0xD2C:
        hfsr_ &= ~value;
        break;
    case 0xD38:
        bfar_ = value;
        break;
    case 0xD30:
        dfsr_ &= ~(value & 0x1F);
        break;
    case 0xD88:
        cpacr_ = config_.fpu ? value & 0x00F00000 : 0;
        break;
    case 0xDF0:
        writeDhcsr(value);
        break;
    case 0xDF4:
        writeDcrsr(value);
        break;
    case 0xDF8:
        dcrdr_ = value;
        break;
    case 0xDFC:
        demcr_ = value & kDemcrMask;
        break;
    default:
        break; // read-only or unmodelled registers ignore writes
    }
    return true;
}

void SystemControl::writeDhcsr(uint32_t value)
{
    using namespace Dhcsr;
    if ((value & 0xFFFF0000) != Key)
        return;
    const uint32_t wanted = value & (CDebugEn | CHalt | CStep | CMaskInts | CSnapStall);
    if (!(ctrl_ & CDebugEn) && !(wanted & CDebugEn)) {
        ctrl_ = 0; // halting debug is off: only C_DEBUGEN can be written
        return;
    }
    // From here on the new control bits are in force, even if the halt they ask for cannot be
    // taken yet.
    ctrl_ = wanted;
    if (!(ctrl_ & CDebugEn)) {
        ctrl_ = 0;
        halted_ = false; // leaving debug resumes the core
        return;
    }
    if (ctrl_ & CHalt) {
        if (stalled_ && (ctrl_ & CSnapStall))
            stalled_ = false; // the stuck transfer is abandoned
        // If the core is stalled, C_HALT stays in ctrl_ and setStalled() takes the halt later. A
        // core that is already halted gets no second DFSR reason.
        if (!halted_ && !haltRefused_ && !stalled_)
            enterDebug(Dfsr::Halted);
        return;
    }
    if (halted_) {
        // The flag must be cleared before the callback, which would otherwise find the core halted
        // and execute nothing. The step runs inside this write, so an ordinary step has halted
        // again when the write returns.
        halted_ = false;
        if ((ctrl_ & CStep) && onStepRequest)
            onStepRequest();
    }
}

void SystemControl::setStalled(bool stalled)
{
    stalled_ = stalled;
    // A halt asked for during the stall is taken when it ends.
    if (!stalled_ && (ctrl_ & Dhcsr::CDebugEn) && (ctrl_ & Dhcsr::CHalt) && !halted_ && !haltRefused_)
        enterDebug(Dfsr::Halted);
}

// A transfer finishes within this write. To set a register, DCRDR must be filled first: 0x0001000F
// then copies it to the PC, while 0x0000000F reads the PC into DCRDR. A failed read leaves DCRDR
// as it was.
void SystemControl::writeDcrsr(uint32_t value)
{
    if (!halted_)
        return; // register transfers need debug state
    const unsigned regsel = value & 0x7F;
    regReady_ = regsel != 19;
    if (value & (1u << 16)) {
        core_.writeRegister(regsel, dcrdr_);
        // A new PC gives a locked-up core somewhere to continue from, so it may run again after
        // the debugger resumes it.
        if (regsel == 15)
            lockup_ = false;
    } else {
        uint32_t v = 0;
        if (core_.readRegister(regsel, v))
            dcrdr_ = v;
    }
}

} // namespace TargetSim
