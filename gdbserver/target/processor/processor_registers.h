// Core registers: one numbering (0-87), a cache filled in one banked DCRSR/
// DCRDR transfer when the core halts and written back in one before it runs,
// access by number or by name, and the "[Core Registers]" display.
#pragma once

#include "armdebug/debug_registers.h"
#include "gdbserver/target/processor/peripheral_block.h"
#include "gdbserver/target/processor/processor_base.h"
#include "gdbserver/target/processor/reg_definition.h"
#include "gdbserver/target/processor/word_read_cache.h"

#include <cstdint>

class Processor_registers : public Processor_base
{
public:
    static constexpr int kCacheSize = 128;
    // The handlers' names for the debug registers; the values are armdebug's.
    static constexpr std::uint32_t DHCSR = armdebug::Dhcsr::kAddress, DCRSR = armdebug::Dcrsr::kAddress,
                                   DCRDR = armdebug::Dcrdr::kAddress, DEMCR = armdebug::Demcr::kAddress;
    static constexpr std::uint32_t CPACR = armdebug::Cpacr::kAddress, DWT_CTRL = armdebug::DwtCtrl::kAddress,
                                   DWT_CYCCNT = armdebug::DwtCyccnt::kAddress;
    static constexpr std::uint32_t CFSR = armdebug::Cfsr::kAddress, MMFAR = armdebug::Mmfar::kAddress,
                                   BFAR = armdebug::Bfar::kAddress;
    static constexpr std::uint32_t kDcrsrWrite = armdebug::Dcrsr::kRegWnR;

    Processor_registers(Emu_if *emu, const Gdb_remote *config);
    ~Processor_registers() override;

    const char *PrcReadRegs(int kind, int first, int last, std::uint32_t *values, bool refresh,
                            const char *group = nullptr, bool update_delta = false);
    const char *PrcWriteRegs(int kind, int first, int last, const std::uint32_t *values, bool flush,
                             const char *group = nullptr);
    const char *PrcReadSpPcPsr(std::uint32_t *pc, std::uint32_t *sp, std::uint32_t *xpsr);
    const char *PrcWriteSpLrPcPsr(std::uint32_t pc, std::uint32_t sp, std::uint32_t xpsr, bool flush);
    bool PrcLookupRegByName(const char *name, int *number, const char **group_out, int *size, const char *group);
    const char *PrcReadWriteRegByName(const char *name, bool write, std::uint32_t *value, const char *group);
    bool PrcConvertFromEnumToValue(const char *group, int index, const char *text, std::uint64_t *value);
    const REG_DEFINITION *PrcGetRegDefs(int kind, int *count, const char *group);
    // The register display; false when cut short or nothing was shown.
    bool PrcFormatCoreRegs(int kind, unsigned size, char *buffer, bool show_errors, int columns, const char *group,
                           bool headers);
    bool PrcFormatFaultStatus(unsigned size, char *buffer, int columns, std::uint32_t ipsr, unsigned *used);
    // PrcFormatCoreRegs of kind 1: a peripheral group's block.
    bool format_group_block(unsigned size, char *buffer, bool show_errors, int columns, const char *group,
                            bool headers);
    const char *PrcRefreshCoreRegs(bool update_delta);
    const char *PrcFlushCoreRegs();
    const char *PUpdateRegsStart(bool discard);
    void PMarkRegAsDirty(int number);
    void PMarkRegAsClean(int number);
    bool PRegIsDirty(int number) const;

    // Peripheral blocks: added at the head of the list, owned from then on.
    void AddPeriph(Proc_peripheral_spec *block);
    // The block of that name (case-insensitive), or null.
    Proc_peripheral_spec *PFindByGroup(const char *name) const;
    Proc_peripheral_spec *peripherals() const { return peripherals_; }
    int peripheral_count() const { return peripheral_count_; }

    int RegisterCount() const { return fpu_present ? core_reg::kCountFp : core_reg::kCountNoFp; }
    WordReadCache &word_cache() { return word_cache_; }
    bool cache_valid() const { return cache_valid_; }
    std::uint32_t cached(int number) const { return regs_[number]; }

protected:
    std::uint32_t regs_[kCacheSize] = {};
    bool dirty_[kCacheSize] = {};
    bool cache_valid_ = false;
    std::uint32_t previous_cycles_ = 0;
    WordReadCache word_cache_;
    Proc_peripheral_spec *peripherals_ = nullptr;
    int peripheral_count_ = 0;
    bool peripheral_defs_stale_ = true;

private:
    const char *read_single(int number);
    const char *read_cycles(bool update_delta);
    const char *open_fp(bool *changed, std::uint32_t *cpacr);
    void close_fp(bool changed, std::uint32_t cpacr);
};
