// The core register cache: refresh, write-back, derived numbers, lookup by
// name and value parsing.
#include "gdbserver/target/processor/processor_registers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr const char *kRunningAccess = "Ep(05). Invalid access - target is running.";
constexpr const char *kNotConnected = "Ep(06). Not connected to processor.";
constexpr const char *kBadIndex = "Ep(07). Invalid register index for read/write.";
constexpr const char *kRunningRegs = "Ep(08). Cannot access core regs when target running.";
constexpr const char *kNoGroup = "Ep(09). Group not specified for special register.";
constexpr const char *kGroupUnknown = "Ep(10). Named group not found as peripheral name.";
// FPCCR through MVFR1, in the order of the register cache.
constexpr std::uint32_t kFpMemory[] = {armdebug::Fpccr::kAddress, armdebug::Fpcar::kAddress, armdebug::Fpdscr::kAddress,
                                       armdebug::Mvfr0::kAddress, armdebug::Mvfr1::kAddress};
constexpr std::uint32_t kCpAccess = armdebug::Cpacr::kCp10Cp11Full;

// Byte 0 is the lowest: byte_of(0x02000001, 3) is 2. The index must be 0 to 3.
std::uint32_t byte_of(std::uint32_t word, int index)
{
    return word >> (8 * index) & 0xFF;
}
// Replaces one byte and keeps the other three: with_byte(0x02000000, 0, 1) is 0x02000001. Bits of
// value above the low eight are dropped.
std::uint32_t with_byte(std::uint32_t word, int index, std::uint32_t value)
{
    return (word & ~(0xFFu << (8 * index))) | (value & 0xFF) << (8 * index);
}

} // namespace

Processor_registers::Processor_registers(Emu_if *emu, const Gdb_remote *config) : Processor_base(emu, config)
{
    word_cache_.WCSetMem(this);
}

Processor_registers::~Processor_registers()
{
    while (peripherals_) {
        // The link lives inside the block, so it is read before the delete.
        Proc_peripheral_spec *next = peripherals_->next;
        delete peripherals_;
        peripherals_ = next;
    }
}

// A negative number stands for the whole cache, here and in the two methods below; numbers from
// kCacheSize up are ignored.
void Processor_registers::PMarkRegAsDirty(int number)
{
    if (number < 0) {
        for (bool &d : dirty_)
            d = true;
    } else if (number < kCacheSize) {
        dirty_[number] = true;
    }
}

void Processor_registers::PMarkRegAsClean(int number)
{
    if (number < 0) {
        for (bool &d : dirty_)
            d = false;
    } else if (number < kCacheSize) {
        dirty_[number] = false;
    }
}

bool Processor_registers::PRegIsDirty(int number) const
{
    if (number >= 0)
        return number < kCacheSize && dirty_[number];
    for (bool d : dirty_)
        if (d)
            return true;
    return false;
}

// Turns on full access to coprocessors 10 and 11 in CPACR, without which the floating-point
// registers cannot be reached. The former CPACR value and the changed flag go back to the caller,
// who hands both to close_fp after the last floating-point transfer.
const char *Processor_registers::open_fp(bool *changed, std::uint32_t *cpacr)
{
    *changed = false;
    if (const char *text = word_cache_.WCRead1Word(CPACR, cpacr))
        return text;
    if ((*cpacr & kCpAccess) == kCpAccess)
        return nullptr;
    *changed = true;
    return word_cache_.WCWrite1Word(CPACR, *cpacr | kCpAccess);
}

// Puts the former CPACR value back, so that the program does not resume with floating-point access
// it never enabled. Errors are dropped here because the caller has its own result to report.
void Processor_registers::close_fp(bool changed, std::uint32_t cpacr)
{
    if (!changed)
        return;
    (void)word_cache_.WCWrite1Word(CPACR, cpacr);
    (void)MemCompleteReadWrite1(nullptr);
}

const char *Processor_registers::read_cycles(bool update_delta)
{
    std::uint32_t count = 0;
    if (const char *text = MemRead1Word(DWT_CYCCNT, &count, true, nullptr)) {
        regs_[core_reg::kCycle] = regs_[core_reg::kCycleDelta] = 0;
        return text;
    }
    regs_[core_reg::kCycle] = count;
    // Without update_delta the baseline stays put, so a later delta covers the whole time since
    // the last update.
    if (update_delta) {
        // Unsigned subtraction survives a counter wrap: from 0xFFFFFFF0 to 0x00000010 gives 0x20
        // cycles.
        regs_[core_reg::kCycleDelta] = (count == 0 && previous_cycles_ == 0) ? 0 : count - previous_cycles_;
        previous_cycles_ = count;
    }
    return nullptr;
}

// Fills the cache in steps: core registers, the Armv8-M extras, the floating-point set and last
// the cycle counter. The core must be halted, and an error in any step but the last ends the
// refresh early.
const char *Processor_registers::PrcRefreshCoreRegs(bool update_delta)
{
    if (!halted)
        return kRunningAccess;
    // Pending changes exist only in the cache, and the reads below would overwrite them, so they
    // are written out first.
    if (PRegIsDirty(-1))
        if (const char *text = PrcFlushCoreRegs())
            return text;
    // Shared by three banked reads of at most 21, 10 and 33 entries.
    unsigned selectors[40];
    std::uint32_t values[40];
    // For the first 21 registers the cache number is also the DCRSR selector, so no translation is
    // needed.
    for (unsigned i = 0; i <= 20; ++i)
        selectors[i] = i;
    if (const char *text = MemBankedRead(DHCSR, 21, selectors, values, true))
        return text;
    std::memcpy(regs_, values, 21 * 4);
    if (IsArmV8M()) {
        const int count = secure_mode ? 10 : 5;
        for (int i = 0; i < count; ++i)
            selectors[i] = static_cast<unsigned>(gdbstub::CoreRegisterSelector(26 + i));
        if (const char *text = MemBankedRead(DHCSR, static_cast<unsigned short>(count), selectors, values, true))
            return text;
        // Without secure_mode only 26 to 30 were read; 31 to 35 become 0 so that no old values
        // stay behind.
        for (int i = 0; i < 10; ++i)
            regs_[26 + i] = i < count ? values[i] : 0;
    }
    if (fpu_present) {
        bool changed = false;
        std::uint32_t cpacr = 0;
        if (const char *text = open_fp(&changed, &cpacr))
            return text;
        for (int i = 0; i < 5; ++i)
            if (const char *text = MemRead1Word(kFpMemory[i], &regs_[core_reg::kFpccr + i], false, nullptr))
                return text;
        // The reads above were issued with false, so this call ends the group and its result must
        // be checked before going on.
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
        // 33 consecutive numbers: the 32 single-precision registers and the one cached right after
        // them.
        for (int i = 0; i < 33; ++i)
            selectors[i] = static_cast<unsigned>(gdbstub::CoreRegisterSelector(core_reg::kS0 + i));
        const char *text = MemBankedRead(DHCSR, 33, selectors, values, true);
        if (!text)
            std::memcpy(&regs_[core_reg::kS0], values, 33 * 4);
        // Comes before the error check so that CPACR is restored even when the banked read failed.
        close_fp(changed, cpacr);
        if (text)
            return text;
    }
    (void)read_cycles(update_delta);
    // A failed cycle counter read does not stop the cache from becoming valid; read_cycles has
    // then set its two entries to 0.
    cache_valid_ = true;
    return nullptr;
}

const char *Processor_registers::read_single(int number)
{
    const int selector = gdbstub::CoreRegisterSelector(number);
    if (number >= core_reg::kFpccr && number <= core_reg::kMvfr1)
        return MemRead1Word(kFpMemory[number - core_reg::kFpccr], &regs_[number], true, nullptr);
    if (selector < 0)
        return nullptr;
    unsigned sel = static_cast<unsigned>(selector);
    return MemBankedRead(DHCSR, 1, &sel, &regs_[number], true);
}

// Gathers the dirty registers into one selector and value list and sends it as a single banked
// write. FPCCR, FPCAR and FPDSCR are memory-mapped and go out as ordinary word writes before that.
// On an error the dirty marks stay, so a later flush tries the same registers again.
const char *Processor_registers::PrcFlushCoreRegs()
{
    if (!halted)
        return kRunningAccess;
    // Room for the largest case: 21 core registers, 10 Armv8-M ones, 32 single-precision ones and
    // FPSCR make 64.
    unsigned selectors[64];
    std::uint32_t values[64];
    unsigned n = 0;
    const auto add = [&](int number) {
        selectors[n] = static_cast<unsigned>(gdbstub::CoreRegisterSelector(number)) | kDcrsrWrite;
        values[n++] = regs_[number];
    };
    // kIsrNum is only a view of the low bits of xPSR. A write to it marks xPSR dirty instead, so
    // it is not sent itself.
    for (int i = 0; i <= 20; ++i)
        if (i != core_reg::kIsrNum && dirty_[i])
            add(i);
    if (IsArmV8M()) {
        for (int i = 26; i <= (secure_mode ? 35 : 30); ++i)
            if (dirty_[i])
                add(i);
    }
    bool changed = false;
    std::uint32_t cpacr = 0;
    const char *text = nullptr;
    if (fpu_present) {
        bool any = dirty_[core_reg::kFpscr];
        for (int i = core_reg::kS0; i <= core_reg::kFpdscr; ++i)
            any |= dirty_[i];
        if (any) {
            text = open_fp(&changed, &cpacr);
            // Single-precision registers go out in even and odd pairs: a dirty S5 sends S4 as
            // well, with its cached value, so the cache must hold good values for both.
            for (int i = 0; !text && i < 32; i += 2)
                if (dirty_[core_reg::kS0 + i] || dirty_[core_reg::kS0 + i + 1]) {
                    add(core_reg::kS0 + i);
                    add(core_reg::kS0 + i + 1);
                }
            if (dirty_[core_reg::kFpscr])
                add(core_reg::kFpscr);
            // Only the first three memory-mapped registers are written; MVFR0 and MVFR1 are
            // read-only feature registers.
            for (int i = 0; !text && i < 3; ++i)
                if (dirty_[core_reg::kFpccr + i])
                    text = MemWrite1Word(kFpMemory[i], regs_[core_reg::kFpccr + i]);
            if (!text)
                text = MemCompleteReadWrite1(nullptr);
        }
    }
    if (!text && n > 0)
        text = MemBankedWrite(DHCSR, static_cast<unsigned short>(n), selectors, values, true);
    if (!text)
        PMarkRegAsClean(-1);
    // Must follow the banked write, since the floating-point entries in that list still need the
    // access granted by open_fp.
    close_fp(changed, cpacr);
    return text;
}

// Begins a new halted state. Pending register writes are sent or, with discard, dropped; then the
// register cache, the word cache and the caches of the peripheral blocks are emptied so that the
// next access asks the target. A flush error does not stop this and is returned at the end.
const char *Processor_registers::PUpdateRegsStart(bool discard)
{
    if (!cache_valid_)
        std::memset(regs_, 0, sizeof regs_);
    const char *text = nullptr;
    if (discard) {
        PMarkRegAsClean(-1);
    } else if (PRegIsDirty(-1)) {
        text = PrcFlushCoreRegs();
    }
    cache_valid_ = false;
    word_cache_.WCInvalidate();
    state_known = true;
    halted = true;
    state_word = 0;
    stop_text[0] = '\0';
    stop_code = 0;
    for (Proc_peripheral_spec *b = peripherals_; b; b = b->next)
        b->PrcSpcClearCache();
    return text;
}

// The kind decides what first and last mean. For 0 and 7 they are an inclusive range of cache
// numbers, and values needs last - first + 1 entries. For 1 they are passed on to the named block,
// and for 5 first is the address of a debug register. Kind 4 succeeds without touching values.
const char *Processor_registers::PrcReadRegs(int kind, int first, int last, std::uint32_t *values, bool refresh,
                                             const char *group, bool update_delta)
{
    if (kind == 1) {
        if (!group)
            return kNoGroup;
        Proc_peripheral_spec *block = PFindByGroup(group);
        if (!block)
            return kGroupUnknown;
        return block->PrcSpcReadRegisterValues(first, last, values, refresh);
    }
    if (kind == 4)
        return nullptr;
    if (kind == 5) {
        if (!connected_to_processor)
            return kNotConnected;
        if (static_cast<std::uint32_t>(first) == DWT_CTRL)
            return MemRead1Word(DWT_CTRL, values, true, nullptr);
        if (static_cast<std::uint32_t>(first) == DWT_CYCCNT) {
            if (read_cycles(true))
                return kBadIndex;
            values[0] = regs_[core_reg::kCycle];
            // For the cycle counter last is not the end of a range: 4 asks for the delta too, and
            // values then needs two entries.
            if (last == 4)
                values[1] = regs_[core_reg::kCycleDelta];
        }
        return nullptr;
    }
    if (kind != 0 && kind != 7)
        return kBadIndex;
    if (!connected_to_processor)
        return kNotConnected;
    const int count = RegisterCount();
    if (first < 0 || last < first || first >= count || last >= count)
        return kBadIndex;
    // A running core cannot be read. A caller that insists on fresh values gets an error; others
    // get zeros, and the cache is invalidated so those zeros are not taken for real values after
    // the next halt.
    if (!halted) {
        if (refresh)
            return kRunningRegs;
        std::memset(regs_, 0, sizeof regs_);
        cache_valid_ = false;
        for (int i = first; i <= last; ++i)
            values[i - first] = 0;
        return nullptr;
    }
    if (!cache_valid_ || refresh)
        if (const char *text = PrcRefreshCoreRegs(update_delta))
            return text;
    // Some numbers are parts of a packed word and are worked out here from the cached word, then
    // stored under their own number as well.
    for (int i = first; i <= last; ++i) {
        std::uint32_t v = regs_[i];
        if (i == core_reg::kIsrNum) {
            // The low nine bits of xPSR hold the exception number: 0x6100000F gives 15.
            v = regs_[core_reg::kXpsr] & 0x1FF;
        } else if (i >= core_reg::kPrimask && i <= core_reg::kControl) {
            v = byte_of(regs_[core_reg::kCfbp], i - core_reg::kPrimask);
        } else if (IsArmV8M() && i >= 42 && i <= 45) {
            // Numbers 42 to 45 are bytes 0 to 3 of the non-secure word: with 0x03000000 cached, 45
            // reads as 3 and the others as 0.
            v = byte_of(regs_[core_reg::kCfbpNs], i - 42);
        } else if (IsArmV8M() && i >= 46 && i <= 49) {
            if (!secure_mode)
                continue;
            v = byte_of(regs_[core_reg::kCfbpS], i - 46);
        }
        regs_[i] = v;
        values[i - first] = v;
    }
    return nullptr;
}

const char *Processor_registers::PrcWriteRegs(int kind, int first, int last, const std::uint32_t *values, bool flush,
                                              const char *group)
{
    if (kind == 1) {
        if (!group)
            return kNoGroup;
        Proc_peripheral_spec *block = PFindByGroup(group);
        if (!block)
            return kGroupUnknown;
        return block->PrcSpcWriteRegisterValues(first, last, values, flush);
    }
    if (kind == 4)
        return nullptr;
    if (kind == 5) {
        if (!connected_to_processor)
            return kNotConnected;
        if (static_cast<std::uint32_t>(first) == DWT_CTRL) {
            if (const char *text = MemWrite1Word(DWT_CTRL, values[0]))
                return text;
            return flush ? MemCompleteReadWrite1(nullptr) : nullptr;
        }
        if (static_cast<std::uint32_t>(first) == DWT_CYCCNT) {
            if (const char *text = MemWrite1Word(DWT_CYCCNT, values[0]))
                return text;
            // The written value becomes the new baseline, so the next delta counts from it and not
            // from the old count.
            regs_[core_reg::kCycle] = regs_[core_reg::kCycleDelta] = previous_cycles_ = values[0];
            return MemCompleteReadWrite1(nullptr);
        }
        return nullptr;
    }
    if (kind != 0 && kind != 7)
        return kBadIndex;
    if (!connected_to_processor)
        return kNotConnected;
    const int count = RegisterCount();
    if (first < 0 || last < first || first >= count || last >= count)
        return kBadIndex;
    if (!halted)
        return kRunningRegs;
    // Bytes and bit fields are merged into cached words below, so those words must be current
    // first. Passing false leaves the cycle delta baseline alone.
    if (!cache_valid_)
        if (const char *text = PrcRefreshCoreRegs(false))
            return text;
    // Writing a part changes the packed word and marks that word dirty, not the part, because only
    // the whole word can be sent to the target.
    for (int i = first; i <= last; ++i) {
        const std::uint32_t v = values[i - first];
        if (i == core_reg::kIsrNum) {
            // The flags above the exception number are kept: 0x61000003 with 0x10 written becomes
            // 0x61000010.
            regs_[core_reg::kXpsr] = (regs_[core_reg::kXpsr] & ~0x1FFu) | (v & 0x1FF);
            dirty_[core_reg::kXpsr] = true;
            regs_[i] = v & 0x1FF;
        } else if (i >= core_reg::kPrimask && i <= core_reg::kControl) {
            regs_[core_reg::kCfbp] = with_byte(regs_[core_reg::kCfbp], i - core_reg::kPrimask, v);
            dirty_[core_reg::kCfbp] = true;
            regs_[i] = v & 0xFF;
        } else if (i >= 42 && i <= 45) {
            regs_[core_reg::kCfbpNs] = with_byte(regs_[core_reg::kCfbpNs], i - 42, v);
            dirty_[core_reg::kCfbpNs] = true;
            regs_[i] = v & 0xFF;
        } else if (i >= 46 && i <= 49) {
            regs_[core_reg::kCfbpS] = with_byte(regs_[core_reg::kCfbpS], i - 46, v);
            dirty_[core_reg::kCfbpS] = true;
            regs_[i] = v & 0xFF;
        } else if (i == core_reg::kCycle || i == core_reg::kCycleDelta) {
            // The counter is a memory-mapped register, so it is written at once and never joins
            // the dirty list.
            if (const char *text = MemWrite1Word(DWT_CYCCNT, v))
                return text;
            if (const char *text = MemCompleteReadWrite1(nullptr))
                return text;
            regs_[core_reg::kCycle] = regs_[core_reg::kCycleDelta] = previous_cycles_ = v;
        } else {
            regs_[i] = v;
            dirty_[i] = true;
        }
    }
    // Registers marked dirty above are sent before returning, whatever flush says.
    if (PRegIsDirty(-1) || flush)
        return PrcFlushCoreRegs();
    return nullptr;
}

const char *Processor_registers::PrcReadSpPcPsr(std::uint32_t *pc, std::uint32_t *sp, std::uint32_t *xpsr)
{
    // The range covers SP, LR, PC and xPSR in this order, so LR takes up index 1 and is passed
    // over. Any of the output pointers may be null.
    std::uint32_t values[4];
    if (const char *text = PrcReadRegs(0, core_reg::kSp, core_reg::kXpsr, values, true))
        return text;
    if (sp)
        *sp = values[0];
    if (pc)
        *pc = values[2];
    if (xpsr)
        *xpsr = values[3];
    return nullptr;
}

const char *Processor_registers::PrcWriteSpLrPcPsr(std::uint32_t pc, std::uint32_t sp, std::uint32_t xpsr, bool flush)
{
    if (!connected_to_processor)
        return kNotConnected;
    if (!halted)
        return kRunningRegs;
    if (!cache_valid_)
        if (const char *text = PrcRefreshCoreRegs(false))
            return text;
    // LR lies between SP and PC in the range and is written back with its cached value, which is
    // why the cache had to be made valid above.
    const std::uint32_t values[4] = {sp, regs_[core_reg::kLr], pc, xpsr};
    return PrcWriteRegs(0, core_reg::kSp, core_reg::kXpsr, values, flush);
}

void Processor_registers::AddPeriph(Proc_peripheral_spec *block)
{
    if (!block)
        return;
    block->owner = this;
    // Searches start at the head, so a block added later hides an older one of the same name.
    block->next = peripherals_;
    peripherals_ = block;
    ++peripheral_count_;
    peripheral_defs_stale_ = true;
}

Proc_peripheral_spec *Processor_registers::PFindByGroup(const char *name) const
{
    if (!name)
        return nullptr;
    for (Proc_peripheral_spec *b = peripherals_; b; b = b->next)
        if (b->GroupName() && strcasecmp(b->GroupName(), name) == 0)
            return b;
    return nullptr;
}

namespace {

// Register `name` of a block: the group-qualified name, the plain name, then the short names.
bool find_in_block(Proc_peripheral_spec *block, const char *name, int *number, int *size)
{
    int count = 0;
    const REG_DEFINITION *defs = block->PrcSpcGetRegListNames(&count);
    if (!defs)
        return false;
    char qualified[320];
    // Group "UART0" with separator '.' and name "CTRL" gives "UART0.CTRL".
    std::snprintf(qualified, sizeof qualified, "%s%c%s", block->GroupName(), block->Separator(), name);
    // Aliases are tried only after no full name has matched, so an alias cannot hide another
    // register's name.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            const char *candidate = pass == 0 ? defs[i].name : defs[i].alias;
            if (!candidate)
                continue;
            if ((pass == 0 && (strcasecmp(candidate, qualified) == 0 || strcasecmp(candidate, name) == 0)) ||
                (pass == 1 && strcasecmp(candidate, name) == 0)) {
                // This is the position in the block's own table, the number a caller then uses
                // with kind 1.
                if (number)
                    *number = i;
                if (size)
                    *size = defs[i].size;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Without a group, a prefix that names a block is tried first, then the core table, then the
// blocks in list order. A group of "CORE" skips the prefix step, and any other group limits the
// search to that block. A null in group_out marks a core register.
bool Processor_registers::PrcLookupRegByName(const char *name, int *number, const char **group_out, int *size,
                                             const char *group)
{
    if (!name)
        return false;
    if (!group) {
        // "BLOCK.REG" (or "BLOCK_REG"): the part before the separator names a block.
        for (const char separator : {'.', '_'}) {
            // The first separator found settles the matter: "UART0.FIFO_CTRL" is cut at the dot
            // and the underscore is not tried. If the prefix names no block, the whole name goes
            // on to the core table, so core names may contain an underscore.
            const char *cut = std::strchr(name, separator);
            if (!cut)
                continue;
            const std::size_t length = static_cast<std::size_t>(cut - name);
            // 63 characters and the terminator fill prefix exactly.
            if (length == 0 || length > 63)
                break;
            char prefix[64];
            std::memcpy(prefix, name, length);
            prefix[length] = '\0';
            if (strcasecmp(prefix, "CORE") == 0) {
                name = cut + 1;
                break;
            }
            if (Proc_peripheral_spec *block = PFindByGroup(prefix)) {
                // The table may list names with or without the prefix, so both forms are tried.
                // Once the block is known, a miss ends the search without looking at the core
                // registers.
                if (!find_in_block(block, name, number, size) && !find_in_block(block, cut + 1, number, size))
                    return false;
                if (group_out)
                    *group_out = block->GroupName();
                return true;
            }
            break;
        }
    }
    if (!group || strcasecmp(group, "CORE") == 0) {
        for (const REG_DEFINITION *d = gdbstub::CoreRegisterTable(); d->number >= 0; ++d) {
            // Entries past RegisterCount() do not exist on this core, so floating-point names are
            // not found without an FPU.
            if (d->number >= RegisterCount())
                continue;
            if (strcasecmp(d->name, name) == 0 || (d->alias && strcasecmp(d->alias, name) == 0)) {
                if (number)
                    *number = d->number;
                if (size)
                    *size = d->size;
                if (group_out)
                    *group_out = nullptr;
                return true;
            }
        }
        // A caller without group_out could not tell a block's number from a core number, so the
        // blocks are not searched for it.
        if (!group_out)
            return false;
        for (Proc_peripheral_spec *b = peripherals_; b; b = b->next) {
            if (find_in_block(b, name, number, size)) {
                *group_out = b->GroupName();
                return true;
            }
        }
        return false;
    }
    Proc_peripheral_spec *block = PFindByGroup(group);
    if (!block || !find_in_block(block, name, number, size))
        return false;
    if (group_out)
        *group_out = block->GroupName();
    return true;
}

const char *Processor_registers::PrcReadWriteRegByName(const char *name, bool write, std::uint32_t *value,
                                                       const char *group)
{
    int number = -1, size = 0;
    const char *found_group = nullptr;
    if (!PrcLookupRegByName(name, &number, &found_group, &size, group))
        return "Register not found.";
    // A found group selects kind 1, otherwise the number is a core register. Writes are flushed at
    // once, while reads may be answered from the cache.
    if (write)
        return PrcWriteRegs(found_group ? 1 : 0, number, number, value, true, found_group);
    return PrcReadRegs(found_group ? 1 : 0, number, number, value, false, found_group);
}

// Reads one token with blanks allowed around it: an enum name, a number with a decimal point,
// binary after 0b, or an integer in C notation. On failure the numeric paths leave value
// unwritten.
bool Processor_registers::PrcConvertFromEnumToValue(const char *group, int index, const char *text,
                                                    std::uint64_t *value)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    const char *end = text;
    while (*end && *end != ' ' && *end != '\t')
        ++end;
    const std::string token(text, end);
    if (token.empty())
        return false;
    // With a group, a token that does not start with a digit is taken as an enum name, so ".5" is
    // a number only when no group is given.
    if (group && !std::isdigit(static_cast<unsigned char>(token[0]))) {
        Proc_peripheral_spec *block = PFindByGroup(group);
        return block && block->PSpcEnumLookup(index, token.c_str(), value);
    }
    std::uint64_t result = 0;
    const char *stop = nullptr;
    if (token.find('.') != std::string::npos) {
        char *e = nullptr;
        double d = std::strtod(token.c_str(), &e);
        // strtod gives 0 for text it cannot read. "x.5" yields 0 but contains a nonzero digit and
        // is refused, while "0.0" passes.
        if (d == 0 && token.find_first_of("123456789") != std::string::npos)
            return false;
        if (negative)
            d = -d;
        // The result is the bit pattern of a single-precision float: 1.5 becomes 0x3FC00000 and
        // -1.5 becomes 0xBFC00000.
        float f = static_cast<float>(d);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        result = bits;
        stop = text + (e - token.c_str());
        // The sign is already in the float bits; negating them again as an integer would ruin the
        // pattern.
        negative = false;
    } else if (token.size() > 2 && token[0] == '0' && (token[1] == 'b' || token[1] == 'B')) {
        std::size_t i = 2;
        // "0b101" builds 1, 2, 5. In "0b12" the loop stops at the 2, which the check at the end
        // refuses.
        for (; i < token.size() && (token[i] == '0' || token[i] == '1'); ++i)
            result = result << 1 | (token[i] - '0');
        stop = text + i;
    } else {
        char *e = nullptr;
        // Base 0 follows the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
        result = std::strtoull(token.c_str(), &e, 0);
        stop = text + (e - token.c_str());
    }
    // Negation is two's complement over 64 bits, so "-1" becomes 0xFFFFFFFFFFFFFFFF.
    if (negative)
        result = static_cast<std::uint64_t>(-static_cast<std::int64_t>(result));
    // stop points into the original text, not the token, so this also catches a second word: "12
    // 34" is refused.
    while (*stop == ' ' || *stop == '\t')
        ++stop;
    if (*stop)
        return false;
    *value = result;
    return true;
}

// For the core kinds the table is the full one and count gives the part valid on this core, so
// callers must go by count. An unknown group or another kind gives null and a count of 0.
const REG_DEFINITION *Processor_registers::PrcGetRegDefs(int kind, int *count, const char *group)
{
    if (kind == 0 || kind == 7) {
        if (count)
            *count = RegisterCount();
        return gdbstub::CoreRegisterTable();
    }
    if (kind == 1) {
        if (Proc_peripheral_spec *block = PFindByGroup(group))
            return block->PrcSpcGetRegListNames(count);
    }
    if (count)
        *count = 0;
    return nullptr;
}
