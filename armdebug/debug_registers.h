// The Arm debug interface's registers as types: the debug port (DP), the
// MEM-AP and the Cortex-M system-control block. Each register type carries
// its address, its bank for SELECT, its name and its bit fields; the request
// byte of a DP/AP access is computed here, once, from the type.
#pragma once

#include <cstdint>

namespace armdebug {

// Which port an access addresses; the value is the request byte's APnDP bit.
enum class Port : std::uint8_t { Dp = 0, Ap = 1 };

enum class Access : std::uint8_t { Read, Write };

// The DP/AP request byte (CMSIS-DAP transfer-request layout): bit 0 APnDP,
// bit 1 RnW, bits 3:2 the register address bits A[3:2]. Bits 7:4 carry
// transfer options (value match, match mask) and are never part of a register.
namespace request {
inline constexpr std::uint8_t kApBit = 0x01;
inline constexpr std::uint8_t kReadBit = 0x02;
inline constexpr std::uint8_t kAddressMask = 0x0C;
inline constexpr std::uint8_t kRegisterMask = 0x0F;
inline constexpr std::uint8_t kOptionsMask = 0xF0;

constexpr std::uint8_t make(Port port, Access access, std::uint32_t address)
{
    return static_cast<std::uint8_t>((port == Port::Ap ? kApBit : 0) | (access == Access::Read ? kReadBit : 0) |
                                     (address & kAddressMask));
}
constexpr bool isAp(std::uint8_t request)
{
    return (request & kApBit) != 0;
}
constexpr bool isRead(std::uint8_t request)
{
    return (request & kReadBit) != 0;
}
constexpr Port portOf(std::uint8_t request)
{
    return isAp(request) ? Port::Ap : Port::Dp;
}
// A[3:2] as an offset 0x0, 0x4, 0x8 or 0xC.
constexpr std::uint8_t offsetOf(std::uint8_t request)
{
    return request & kAddressMask;
}
constexpr std::uint8_t asRead(std::uint8_t request)
{
    return request | kReadBit;
}
constexpr std::uint8_t asWrite(std::uint8_t request)
{
    return static_cast<std::uint8_t>(request & ~kReadBit);
}
} // namespace request

// A register named at run time: what error and trace texts carry.
struct RegisterRef {
    Port port = Port::Dp;
    std::uint8_t address = 0; // DP: 0x0-0xC; AP: 0x00-0xFC within the AP
    const char *name = "";
};

// A DP register. DPv1 registers sit in DP bank 0 (SELECT bits 3:0).
template <std::uint8_t Address>
struct DpRegister {
    static constexpr Port kPort = Port::Dp;
    static constexpr std::uint8_t kAddress = Address;
    static constexpr std::uint8_t kBank = 0;
    static constexpr std::uint8_t kRead = request::make(Port::Dp, Access::Read, Address);
    static constexpr std::uint8_t kWrite = request::make(Port::Dp, Access::Write, Address);
};

// A MEM-AP register: the address within the AP gives the bank (SELECT bits
// 7:4) and the A[3:2] bits of the request.
template <std::uint8_t Address>
struct ApRegister {
    static constexpr Port kPort = Port::Ap;
    static constexpr std::uint8_t kAddress = Address;
    static constexpr std::uint8_t kBank = Address >> 4;
    static constexpr std::uint8_t kRead = request::make(Port::Ap, Access::Read, Address);
    static constexpr std::uint8_t kWrite = request::make(Port::Ap, Access::Write, Address);
};

template <class Register>
constexpr RegisterRef ref()
{
    return RegisterRef{Register::kPort, Register::kAddress, Register::kName};
}

// ---- Debug port ----------------------------------------------------------

// DPIDR (read at 0x0).
struct Dpidr : DpRegister<0x0> {
    static constexpr const char *kName = "DPIDR";
    static constexpr std::uint32_t kDesignerMask = 0x00000FFE;
    static constexpr std::uint32_t kRevisionMask = 0xF0000000;
};

// ABORT (write at 0x0).
struct Abort : DpRegister<0x0> {
    static constexpr const char *kName = "ABORT";
    static constexpr std::uint32_t kDapAbort = 1u << 0;
    static constexpr std::uint32_t kStkCmpClr = 1u << 1;
    static constexpr std::uint32_t kStkErrClr = 1u << 2;
    static constexpr std::uint32_t kWdErrClr = 1u << 3;
    static constexpr std::uint32_t kOrunErrClr = 1u << 4;
    static constexpr std::uint32_t kAll = kDapAbort | kStkCmpClr | kStkErrClr | kWdErrClr | kOrunErrClr;
    // Every sticky flag cleared, the transfer in progress left alone.
    static constexpr std::uint32_t kClearErrors = kStkCmpClr | kStkErrClr | kWdErrClr | kOrunErrClr;
};

// CTRL/STAT (0x4).
struct CtrlStat : DpRegister<0x4> {
    static constexpr const char *kName = "CTRL/STAT";
    static constexpr std::uint32_t kOrunDetect = 1u << 0;
    static constexpr std::uint32_t kStickyOrun = 1u << 1;
    static constexpr std::uint32_t kTrnModeMask = 3u << 2;
    static constexpr std::uint32_t kStickyCmp = 1u << 4;
    static constexpr std::uint32_t kStickyErr = 1u << 5;
    static constexpr std::uint32_t kReadOk = 1u << 6;
    static constexpr std::uint32_t kWDataErr = 1u << 7;
    static constexpr std::uint32_t kMaskLaneAll = 0xFu << 8;
    static constexpr std::uint32_t kTrnCntMask = 0xFFFu << 12;
    static constexpr std::uint32_t kCDbgRstReq = 1u << 26;
    static constexpr std::uint32_t kCDbgRstAck = 1u << 27;
    static constexpr std::uint32_t kCDbgPwrUpReq = 1u << 28;
    static constexpr std::uint32_t kCDbgPwrUpAck = 1u << 29;
    static constexpr std::uint32_t kCSysPwrUpReq = 1u << 30;
    static constexpr std::uint32_t kCSysPwrUpAck = 1u << 31;

    // The sticky error bits a failed access leaves (the retry rule's set).
    static constexpr std::uint32_t kStickyErrors = kStickyOrun | kStickyCmp | kStickyErr;
    // The same and WDATAERR: the set JTAG checks after a memory operation and
    // the set clearing writes back.
    static constexpr std::uint32_t kStickyErrorsAndWData = kStickyErrors | kWDataErr;
    // Debug and system power-up requests.
    static constexpr std::uint32_t kPowerUpRequests = kCSysPwrUpReq | kCDbgPwrUpReq;
    // The two requests and their acknowledges.
    static constexpr std::uint32_t kPoweredUp = kCSysPwrUpAck | kCSysPwrUpReq | kCDbgPwrUpAck | kCDbgPwrUpReq;
    // Bits 31:12: power state and everything above the byte lanes, which a
    // powered-up port shows as exactly kPoweredUp.
    static constexpr std::uint32_t kPowerCheckMask = 0xFFFFF000;
    // Power up with all byte lanes; power down keeps the lanes.
    static constexpr std::uint32_t kPowerUp = kPowerUpRequests | kMaskLaneAll;
    static constexpr std::uint32_t kPowerDown = kMaskLaneAll;
};

// SELECT (write at 0x8): AP number, AP bank, DP bank.
struct Select : DpRegister<0x8> {
    static constexpr const char *kName = "SELECT";
    static constexpr std::uint32_t kApSelShift = 24;
    static constexpr std::uint32_t kApSelMask = 0xFFu << kApSelShift;
    static constexpr std::uint32_t kApBankSelShift = 4;
    static constexpr std::uint32_t kApBankSelMask = 0xFu << kApBankSelShift;
    static constexpr std::uint32_t kDpBankSelMask = 0xF;
    static constexpr std::uint32_t kMaxAp = kApSelMask >> kApSelShift;

    static constexpr std::uint32_t value(std::uint32_t ap, std::uint32_t bank = 0)
    {
        return ap << kApSelShift | (bank << kApBankSelShift & kApBankSelMask);
    }
    // SELECT for register `Register` of access port `ap`.
    template <class Register>
    static constexpr std::uint32_t of(std::uint32_t ap)
    {
        return value(ap, Register::kBank);
    }
    static constexpr std::uint32_t apOf(std::uint32_t select) { return select >> kApSelShift; }
    static constexpr std::uint32_t apBankOf(std::uint32_t select)
    {
        return (select & kApBankSelMask) >> kApBankSelShift;
    }
};

// RESEND (read at 0x8).
struct Resend : DpRegister<0x8> {
    static constexpr const char *kName = "RESEND";
};

// RDBUFF (read at 0xC).
struct RdBuff : DpRegister<0xC> {
    static constexpr const char *kName = "RDBUFF";
};

// ---- MEM-AP --------------------------------------------------------------

// Control/status word (0x00).
struct Csw : ApRegister<0x00> {
    static constexpr const char *kName = "CSW";
    static constexpr std::uint32_t kSizeMask = 0x7;
    static constexpr std::uint32_t kSizeByte = 0;
    static constexpr std::uint32_t kSizeHalfword = 1;
    static constexpr std::uint32_t kSizeWord = 2;
    static constexpr std::uint32_t kAddrIncShift = 4;
    static constexpr std::uint32_t kAddrIncMask = 3u << kAddrIncShift;
    static constexpr std::uint32_t kAddrIncOff = 0u << kAddrIncShift;
    static constexpr std::uint32_t kAddrIncSingle = 1u << kAddrIncShift;
    static constexpr std::uint32_t kAddrIncPacked = 2u << kAddrIncShift;
    static constexpr std::uint32_t kBit3 = 1u << 3; // reserved; kept as the server-wide value has it
    static constexpr std::uint32_t kDeviceEn = 1u << 6;
    static constexpr std::uint32_t kTrInProg = 1u << 7;
    static constexpr std::uint32_t kModeMask = 0xFu << 8;
    static constexpr std::uint32_t kTypeMask = 0xFu << 12;
    static constexpr std::uint32_t kSpiden = 1u << 23;
    static constexpr std::uint32_t kProtShift = 24;
    static constexpr std::uint32_t kProtMask = 0x7Fu << kProtShift;
    // Fields of the protection (AHB-AP on Cortex-M): the bus attributes of
    // the debugger's accesses, its master type and, on Armv8-M, the security.
    static constexpr std::uint32_t kProtBufferable = 1u << 26;
    static constexpr std::uint32_t kProtCacheable = 1u << 27;
    static constexpr std::uint32_t kProtMasterDebug = 1u << 29;
    static constexpr std::uint32_t kProtNonSecure = 1u << 30;
    static constexpr std::uint32_t kDbgSwEnable = 1u << 31;

    // A value of the protection field (HPROT and friends) in place.
    static constexpr std::uint32_t prot(std::uint32_t bits) { return bits << kProtShift & kProtMask; }
    // Bytes TAR moves on by after a DRW access: the access size with single
    // increment, a word with packed increment, 0 without increment.
    static constexpr std::uint32_t increment(std::uint32_t csw)
    {
        const std::uint32_t mode = csw & kAddrIncMask;
        if (mode == kAddrIncSingle)
            return (csw & kSizeMask) <= kSizeWord ? 1u << (csw & kSizeMask) : 4u;
        return mode == kAddrIncPacked ? 4u : 0u;
    }

    // The protection bits a write is checked against (all but bit 28).
    static constexpr std::uint32_t kProtCheckMask = 0x6Fu << kProtShift;
    // The protection asked for when an AP refuses the one wanted.
    static constexpr std::uint32_t kProtFallback = 0x63u << kProtShift;
    // What a configured CSW keeps of the server-wide value: protection, the
    // transfer-in-progress and device-enable bits and bit 3.
    static constexpr std::uint32_t kConfigureKeep = kProtMask | kTrInProg | kDeviceEn | kBit3;
};

// Transfer address (0x04).
struct Tar : ApRegister<0x04> {
    static constexpr const char *kName = "TAR";
};

// Data read/write (0x0C).
struct Drw : ApRegister<0x0C> {
    static constexpr const char *kName = "DRW";
};

// Banked data 0-3 (0x10-0x1C): the word at TAR with bits 3:2 replaced.
struct Bd0 : ApRegister<0x10> {
    static constexpr const char *kName = "BD0";
};
struct Bd1 : ApRegister<0x14> {
    static constexpr const char *kName = "BD1";
};
struct Bd2 : ApRegister<0x18> {
    static constexpr const char *kName = "BD2";
};
struct Bd3 : ApRegister<0x1C> {
    static constexpr const char *kName = "BD3";
};

// Configuration (0xF4).
struct Cfg : ApRegister<0xF4> {
    static constexpr const char *kName = "CFG";
    static constexpr std::uint32_t kBigEndian = 1u << 0;
    static constexpr std::uint32_t kLongAddress = 1u << 1;
    static constexpr std::uint32_t kLargeData = 1u << 2;
};

// Debug base address (0xF8).
struct Base : ApRegister<0xF8> {
    static constexpr const char *kName = "BASE";
    static constexpr std::uint32_t kPresent = 1u << 0;
    static constexpr std::uint32_t kFormat = 1u << 1;
    static constexpr std::uint32_t kAddressMask = 0xFFFFF000;
};

// Identification (0xFC).
struct Idr : ApRegister<0xFC> {
    static constexpr const char *kName = "IDR";
    // All but the revision (bits 31:28).
    static constexpr std::uint32_t kRevisionIgnored = 0x0FFFFFFF;
    static constexpr std::uint32_t kDesignerShift = 17;
    static constexpr std::uint32_t kDesignerMask = 0x7FFu << kDesignerShift;
    static constexpr std::uint32_t kClassShift = 13;
    static constexpr std::uint32_t kClassMask = 0xFu << kClassShift;
    static constexpr std::uint32_t kClassMemAp = 8u << kClassShift;
    static constexpr std::uint32_t kTypeMask = 0xF;
};

// ---- Debug mailbox AP -----------------------------------------------------
// An AP that takes debug-session requests instead of memory accesses.

struct MailboxCsw : ApRegister<0x00> {
    static constexpr const char *kName = "DM-CSW";
    static constexpr std::uint32_t kResyncReq = 1u << 0;
    static constexpr std::uint32_t kReqPending = 1u << 1;
    static constexpr std::uint32_t kDbgOrErr = 1u << 2;
    static constexpr std::uint32_t kAhbOrErr = 1u << 3;
    static constexpr std::uint32_t kSoftReset = 1u << 4;
    static constexpr std::uint32_t kChipResetReq = 1u << 5;
    // The low half: zero once the mailbox is idle.
    static constexpr std::uint32_t kBusyMask = 0xFFFF;
};

struct MailboxRequest : ApRegister<0x04> {
    static constexpr const char *kName = "DM-REQUEST";
};

struct MailboxReturn : ApRegister<0x08> {
    static constexpr const char *kName = "DM-RETURN";
    // The low half is the answer code; 0 is success.
    static constexpr std::uint32_t kCodeMask = 0xFFFF;
};

// The address within the AP that a request reaches with bank `apBank` selected.
constexpr std::uint8_t apAddressOf(std::uint8_t requestByte, std::uint32_t apBank)
{
    return static_cast<std::uint8_t>((apBank << Select::kApBankSelShift & Select::kApBankSelMask) |
                                     request::offsetOf(requestByte));
}

// DRW and BD0-BD3 move data at a memory address; the others do not.
constexpr bool isDataRegister(std::uint8_t apAddress)
{
    return apAddress == Drw::kAddress || (apAddress >= Bd0::kAddress && apAddress <= Bd3::kAddress);
}

// The memory address a DRW or BDn access reaches while TAR holds `tar`:
// BDn reaches the word at offset 4n of TAR's 16-byte block.
constexpr std::uint32_t dataAddress(std::uint32_t tar, std::uint8_t apAddress)
{
    constexpr std::uint32_t kBlockMask = Bd3::kAddress - Bd0::kAddress + 4 - 1;
    return apAddress == Drw::kAddress ? tar : (tar & ~kBlockMask) | (apAddress & request::kAddressMask);
}

// The name of the register a request addresses; for an AP, in the bank that
// SELECT has selected. "" for an AP offset with no MEM-AP register.
constexpr const char *registerName(std::uint8_t requestByte, std::uint32_t apBank = 0)
{
    const std::uint8_t offset = request::offsetOf(requestByte);
    if (!request::isAp(requestByte)) {
        const bool read = request::isRead(requestByte);
        switch (offset) {
        case Dpidr::kAddress:
            return read ? Dpidr::kName : Abort::kName;
        case CtrlStat::kAddress:
            return CtrlStat::kName;
        case Select::kAddress:
            return read ? Resend::kName : Select::kName;
        default:
            return RdBuff::kName;
        }
    }
    switch (apAddressOf(requestByte, apBank)) {
    case Csw::kAddress:
        return Csw::kName;
    case Tar::kAddress:
        return Tar::kName;
    case Drw::kAddress:
        return Drw::kName;
    case Bd0::kAddress:
        return Bd0::kName;
    case Bd1::kAddress:
        return Bd1::kName;
    case Bd2::kAddress:
        return Bd2::kName;
    case Bd3::kAddress:
        return Bd3::kName;
    case Cfg::kAddress:
        return Cfg::kName;
    case Base::kAddress:
        return Base::kName;
    case Idr::kAddress:
        return Idr::kName;
    default:
        return "";
    }
}

// ---- Cortex-M system control and debug (memory-mapped) --------------------

template <std::uint32_t Address>
struct SystemRegister {
    static constexpr std::uint32_t kAddress = Address;
};

// The system control space, whose last words identify it as a component.
inline constexpr std::uint32_t kScsBase = 0xE000E000;

// Component identification (CIDR0-3 as one word) by component class.
namespace component_id {
inline constexpr std::uint32_t kGenericIp = 0xB105E00D; // class 0xE, the SCS of most cores
inline constexpr std::uint32_t kCoreSight = 0xB105900D; // class 0x9
// Every component's identification: the preamble with the class in bits 15:12.
inline constexpr std::uint32_t kClassShift = 12;
inline constexpr std::uint32_t kClassMask = 0xFu << kClassShift;
inline constexpr std::uint32_t kPreamble = 0xB105000D;

constexpr bool hasPreamble(std::uint32_t cid)
{
    return (cid & ~kClassMask) == kPreamble;
}
constexpr std::uint32_t classOf(std::uint32_t cid)
{
    return (cid & kClassMask) >> kClassShift;
}
} // namespace component_id

// A ROM table entry: present, 32-bit format, an optional power domain, and
// the component's offset from the table.
namespace rom_entry {
inline constexpr std::uint32_t kPresent = 1u << 0;
inline constexpr std::uint32_t kFormat32 = 1u << 1;
inline constexpr std::uint32_t kPowerDomainValid = 1u << 2;
inline constexpr std::uint32_t kPowerDomainShift = 4;
inline constexpr std::uint32_t kPowerDomainMask = 0x1Fu << kPowerDomainShift;
inline constexpr std::uint32_t kOffsetMask = 0xFFFFF000;
} // namespace rom_entry

// The fixed addresses of the Cortex-M debug and trace units outside the
// SCS, and the ROM tables that list them.
inline constexpr std::uint32_t kItmBase = 0xE0000000;
inline constexpr std::uint32_t kTpiuBase = 0xE0040000;
inline constexpr std::uint32_t kRomTableBase = 0xE00FF000;
// The ROM tables of the two core variants that keep theirs elsewhere.
inline constexpr std::uint32_t kRomTableBaseCm0x = 0xF00F2000;
inline constexpr std::uint32_t kRomTableBaseCm0xa = 0x50008000;

struct Ictr : SystemRegister<0xE000E004> {
    static constexpr const char *kName = "ICTR";
    static constexpr std::uint32_t kIntLinesNumMask = 0x1F;

    // Interrupt lines: 32 for each step of INTLINESNUM.
    static constexpr std::uint32_t lines(std::uint32_t value) { return ((value & kIntLinesNumMask) + 1) * 32; }
};

struct SystCalib : SystemRegister<0xE000E01C> {
    static constexpr const char *kName = "SYST_CALIB";
};

struct Cpuid : SystemRegister<0xE000ED00> {
    static constexpr const char *kName = "CPUID";
    static constexpr std::uint32_t kRevisionMask = 0xF;
    static constexpr std::uint32_t kPartNoShift = 4;
    static constexpr std::uint32_t kPartNoMask = 0xFFFu << kPartNoShift;
    static constexpr std::uint32_t kVariantMask = 0xFu << 20;
    static constexpr std::uint32_t kArchitectureMask = 0xFu << 16;
    static constexpr std::uint32_t kImplementerMask = 0xFFu << 24;

    static constexpr std::uint32_t partNumber(std::uint32_t value) { return (value & kPartNoMask) >> kPartNoShift; }
    static constexpr std::uint32_t revision(std::uint32_t value) { return value & kRevisionMask; }
    static constexpr std::uint32_t variant(std::uint32_t value) { return (value & kVariantMask) >> 20; }
};

struct Aircr : SystemRegister<0xE000ED0C> {
    static constexpr const char *kName = "AIRCR";
    static constexpr std::uint32_t kVectKey = 0x05FAu << 16;
    static constexpr std::uint32_t kVectKeyMask = 0xFFFFu << 16;
    static constexpr std::uint32_t kVectReset = 1u << 0;
    static constexpr std::uint32_t kVectClrActive = 1u << 1;
    static constexpr std::uint32_t kSysResetReq = 1u << 2;
    static constexpr std::uint32_t kEndianness = 1u << 15;
};

struct Dfsr : SystemRegister<0xE000ED30> {
    static constexpr const char *kName = "DFSR";
    static constexpr std::uint32_t kHalted = 1u << 0;
    static constexpr std::uint32_t kBkpt = 1u << 1;
    static constexpr std::uint32_t kDwtTrap = 1u << 2;
    static constexpr std::uint32_t kVCatch = 1u << 3;
    static constexpr std::uint32_t kExternal = 1u << 4;
    static constexpr std::uint32_t kAll = kHalted | kBkpt | kDwtTrap | kVCatch | kExternal;
};

// NVIC: interrupt clear-enable and clear-pending, 32 interrupts a word.
struct Icer0 : SystemRegister<0xE000E180> {
    static constexpr const char *kName = "NVIC_ICER0";
    static constexpr std::uint32_t of(std::uint32_t n) { return kAddress + 4 * n; }
};

struct Icpr0 : SystemRegister<0xE000E280> {
    static constexpr const char *kName = "NVIC_ICPR0";
    static constexpr std::uint32_t of(std::uint32_t n) { return kAddress + 4 * n; }
};

// Interrupt control and state.
struct Icsr : SystemRegister<0xE000ED04> {
    static constexpr const char *kName = "ICSR";
};

struct Vtor : SystemRegister<0xE000ED08> {
    static constexpr const char *kName = "VTOR";
};

// System handler control and state.
struct Shcsr : SystemRegister<0xE000ED24> {
    static constexpr const char *kName = "SHCSR";
};

// Configurable fault status: MMFSR, BFSR and UFSR at its first, second and
// upper half-word's bytes.
struct Cfsr : SystemRegister<0xE000ED28> {
    static constexpr const char *kName = "CFSR";
    static constexpr std::uint32_t kMmfsrAddress = kAddress;
    static constexpr std::uint32_t kBfsrAddress = kAddress + 1;
    static constexpr std::uint32_t kUfsrAddress = kAddress + 2;
};

struct Hfsr : SystemRegister<0xE000ED2C> {
    static constexpr const char *kName = "HFSR";
};

struct Afsr : SystemRegister<0xE000ED3C> {
    static constexpr const char *kName = "AFSR";
};

struct Mmfar : SystemRegister<0xE000ED34> {
    static constexpr const char *kName = "MMFAR";
};

struct Bfar : SystemRegister<0xE000ED38> {
    static constexpr const char *kName = "BFAR";
};

// ID_PFR1: the security extension field tells the Armv8-M parts apart.
struct IdPfr1 : SystemRegister<0xE000ED44> {
    static constexpr const char *kName = "ID_PFR1";
    static constexpr std::uint32_t kSecurityShift = 4;
    static constexpr std::uint32_t kSecurityMask = 0xFu << kSecurityShift;

    static constexpr std::uint32_t security(std::uint32_t value) { return (value & kSecurityMask) >> kSecurityShift; }
};

struct Dhcsr : SystemRegister<0xE000EDF0> {
    static constexpr const char *kName = "DHCSR";
    static constexpr std::uint32_t kDbgKey = 0xA05Fu << 16; // writes take effect only with it
    static constexpr std::uint32_t kCDebugEn = 1u << 0;
    static constexpr std::uint32_t kCHalt = 1u << 1;
    static constexpr std::uint32_t kCStep = 1u << 2;
    static constexpr std::uint32_t kCMaskInts = 1u << 3;
    static constexpr std::uint32_t kCSnapStall = 1u << 5;
    static constexpr std::uint32_t kSRegRdy = 1u << 16;
    static constexpr std::uint32_t kSHalt = 1u << 17;
    static constexpr std::uint32_t kSSleep = 1u << 18;
    static constexpr std::uint32_t kSLockup = 1u << 19;
    static constexpr std::uint32_t kSSde = 1u << 20; // Armv8-M: secure debug enabled
    static constexpr std::uint32_t kSRetireSt = 1u << 24;
    static constexpr std::uint32_t kSResetSt = 1u << 25;
};

struct Dcrsr : SystemRegister<0xE000EDF4> {
    static constexpr const char *kName = "DCRSR";
    static constexpr std::uint32_t kRegSelMask = 0x7F;
    static constexpr std::uint32_t kRegWnR = 1u << 16;
};

struct Dcrdr : SystemRegister<0xE000EDF8> {
    static constexpr const char *kName = "DCRDR";
};

struct Demcr : SystemRegister<0xE000EDFC> {
    static constexpr const char *kName = "DEMCR";
    static constexpr std::uint32_t kVcCoreReset = 1u << 0;
    static constexpr std::uint32_t kVcMmErr = 1u << 4;
    static constexpr std::uint32_t kVcNoCpErr = 1u << 5;
    static constexpr std::uint32_t kVcChkErr = 1u << 6;
    static constexpr std::uint32_t kVcStatErr = 1u << 7;
    static constexpr std::uint32_t kVcBusErr = 1u << 8;
    static constexpr std::uint32_t kVcIntErr = 1u << 9;
    static constexpr std::uint32_t kVcHardErr = 1u << 10;
    static constexpr std::uint32_t kMonEn = 1u << 16;
    static constexpr std::uint32_t kMonPend = 1u << 17;
    static constexpr std::uint32_t kMonStep = 1u << 18;
    static constexpr std::uint32_t kMonReq = 1u << 19;
    static constexpr std::uint32_t kTrcEna = 1u << 24;
};

// Coprocessor access control: CP10 and CP11 (the floating-point unit).
struct Cpacr : SystemRegister<0xE000ED88> {
    static constexpr const char *kName = "CPACR";
    static constexpr std::uint32_t kCp10Cp11Full = 0xFu << 20;
};

// The floating-point extension's context and feature registers, in address
// order.
struct Fpccr : SystemRegister<0xE000EF34> {
    static constexpr const char *kName = "FPCCR";
};
struct Fpcar : SystemRegister<0xE000EF38> {
    static constexpr const char *kName = "FPCAR";
};
struct Fpdscr : SystemRegister<0xE000EF3C> {
    static constexpr const char *kName = "FPDSCR";
};
struct Mvfr0 : SystemRegister<0xE000EF40> {
    static constexpr const char *kName = "MVFR0";
};
struct Mvfr1 : SystemRegister<0xE000EF44> {
    static constexpr const char *kName = "MVFR1";
};

// Flash patch and breakpoint unit control.
struct FpCtrl : SystemRegister<0xE0002000> {
    static constexpr const char *kName = "FP_CTRL";
    static constexpr std::uint32_t kEnable = 1u << 0;
    static constexpr std::uint32_t kKey = 1u << 1; // writes take effect only with it
    static constexpr std::uint32_t kNumCodeShift = 4;
    static constexpr std::uint32_t kNumLitShift = 8;

    static constexpr std::uint32_t codeComparators(std::uint32_t value) { return value >> kNumCodeShift & 0xF; }
    static constexpr std::uint32_t literalComparators(std::uint32_t value) { return value >> kNumLitShift & 0xF; }
};

struct FpRemap : SystemRegister<0xE0002004> {
    static constexpr const char *kName = "FP_REMAP";
};

struct FpComp0 : SystemRegister<0xE0002008> {
    static constexpr const char *kName = "FP_COMP0";
};

// Data watchpoint and trace unit control.
struct DwtCtrl : SystemRegister<0xE0001000> {
    static constexpr const char *kName = "DWT_CTRL";
    static constexpr std::uint32_t kCycCntEna = 1u << 0;
    static constexpr std::uint32_t kNumCompShift = 28;

    static constexpr std::uint32_t comparators(std::uint32_t value) { return value >> kNumCompShift; }
};

struct DwtCyccnt : SystemRegister<0xE0001004> {
    static constexpr const char *kName = "DWT_CYCCNT";
};

// The first comparator; comparator n's COMP, MASK and FUNCTION registers
// are at 16n, 16n + 4 and 16n + 8 from it.
struct DwtComp0 : SystemRegister<0xE0001020> {
    static constexpr const char *kName = "DWT_COMP0";
    static constexpr std::uint32_t kStride = 16;
    static constexpr std::uint32_t kMaskOffset = 4;
    static constexpr std::uint32_t kFunctionOffset = 8;

    static constexpr std::uint32_t function(std::uint32_t n) { return kAddress + kStride * n + kFunctionOffset; }
};

// ---- Fixed request bytes, by their register types -------------------------
static_assert(Dpidr::kRead == 0x02 && Abort::kWrite == 0x00);
static_assert(CtrlStat::kWrite == 0x04 && CtrlStat::kRead == 0x06);
static_assert(Select::kWrite == 0x08 && Resend::kRead == 0x0A && RdBuff::kRead == 0x0E);
static_assert(Csw::kWrite == 0x01 && Csw::kRead == 0x03 && Tar::kWrite == 0x05);
static_assert(Drw::kWrite == 0x0D && Drw::kRead == 0x0F);
static_assert(Base::kRead == 0x0B && Idr::kRead == 0x0F && Idr::kBank == 0xF);
static_assert(Bd1::kRead == Tar::kRead && Bd1::kBank == 1);
static_assert(CtrlStat::kPowerUp == 0x50000F00 && CtrlStat::kPoweredUp == 0xF0000000);
static_assert(CtrlStat::kStickyErrors == 0x32 && CtrlStat::kStickyErrorsAndWData == 0xB2 && Abort::kAll == 0x1F &&
              Abort::kClearErrors == 0x1E);
static_assert(Csw::kConfigureKeep == 0x7F0000C8 && Csw::kProtCheckMask == 0x6F000000 &&
              ~Csw::kProtCheckMask == 0x90FFFFFF);
static_assert((Csw::kProtMasterDebug | Csw::kProtNonSecure) == 0x60000000 &&
              (Csw::kProtBufferable | Csw::kProtCacheable) == 0x0C000000);
static_assert(CtrlStat::kCDbgRstReq == 0x04000000 && Cpacr::kCp10Cp11Full == 0x00F00000);
static_assert(component_id::hasPreamble(component_id::kGenericIp) &&
              component_id::classOf(component_id::kCoreSight) == 9);
static_assert(Mvfr1::kAddress - Fpccr::kAddress == 16);
static_assert(dataAddress(0x20000014, Bd2::kAddress) == 0x20000018 &&
              dataAddress(0x2000001C, Drw::kAddress) == 0x2000001C);

} // namespace armdebug
