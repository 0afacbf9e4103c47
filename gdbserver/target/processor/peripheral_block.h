// One peripheral register block as the processor model sees it: a group of
// named registers in target memory. The blocks are built from the chip's
// peripheral descriptions by chip support; the processor owns them once added
// (Processor_registers::AddPeriph) and reaches them by group name (kind 1).
#pragma once

#include "gdbserver/target/processor/reg_definition.h"

#include <cstdint>

class Processor_registers;

class Proc_peripheral_spec
{
public:
    virtual ~Proc_peripheral_spec() = default;

    // The block's name (its group name) and the separator of its register names.
    virtual const char *GroupName() const = 0;
    virtual char Separator() const { return '.'; }
    // The enable condition text; empty or null = always enabled.
    virtual const char *EnableCondition() const = 0;
    // The register list (numbered from 0), `count` entries.
    virtual const REG_DEFINITION *PrcSpcGetRegListNames(int *count) = 0;
    virtual const char *PrcSpcReadRegisterValues(int first, int last, std::uint32_t *values, bool force_read) = 0;
    virtual const char *PrcSpcWriteRegisterValues(int first, int last, const std::uint32_t *values, bool flush) = 0;
    // register -1: all. False when cut short or the read failed without show_errors.
    virtual bool PrcSpcFormatRegisters(unsigned size, char *buffer, int reg, int name_width, bool show_errors,
                                       int columns, bool force_read, bool fields_only) = 0;
    virtual bool PrcSpcIsEnabled(const char *condition) = 0;
    virtual bool PSpcEnumLookup(int index, const char *name, std::uint64_t *value) = 0;
    // Forgets the location register's value and the remembered values.
    virtual void PrcSpcClearCache() = 0;

    // What the listings and the information report show of the block.
    virtual const char *Description() const { return ""; }
    virtual const char *PartOf() const { return ""; }
    // The peripheral the block derives from.
    virtual const char *DerivedFrom() const { return GroupName(); }
    virtual std::uint32_t BaseAddress() const { return 0; }
    // The register whose value is added to the base; null when the base is absolute.
    virtual const char *LocationRegister() const { return nullptr; }
    virtual std::uint32_t Size() const { return 0; }

    // Where the block came from.
    enum Origin { kFromPeripheralFile, kFromPartInformation, kMadeAtRunTime };
    Origin origin = kFromPeripheralFile;

    Proc_peripheral_spec *next = nullptr;
    Processor_registers *owner = nullptr;
};
