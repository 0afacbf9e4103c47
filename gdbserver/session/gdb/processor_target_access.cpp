#include "gdbserver/session/gdb/processor_target_access.h"

#include "gdbserver/target/processor/processor.h"

#include <vector>

namespace {

constexpr unsigned kMaxItemsPerCall = 0xFFFF;

} // namespace

bool ProcessorTargetAccess::isHalted()
{
    bool halted = false;
    if (processor_.PrcGetExecutionState(&halted, nullptr, true, false))
        return processor_.halted;
    return halted;
}

bool ProcessorTargetAccess::attachMode()
{
    return processor_.emu()->attach;
}

const char *ProcessorTargetAccess::readCoreRegisters(unsigned first, unsigned count, uint32_t *values)
{
    if (count == 0)
        return nullptr;
    return processor_.PrcReadRegs(0, static_cast<int>(first), static_cast<int>(first + count - 1), values, false);
}

const char *ProcessorTargetAccess::writeCoreRegister(unsigned number, uint32_t value)
{
    return processor_.PrcWriteRegs(0, static_cast<int>(number), static_cast<int>(number), &value, true);
}

const char *ProcessorTargetAccess::readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination)
{
    auto *out = static_cast<unsigned char *>(destination);
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char *text = processor_.MemReadN(address, static_cast<unsigned short>(n),
                                                   static_cast<unsigned char>(itemSize), out))
            return text;
        address += n * itemSize;
        out += n * itemSize;
        items -= n;
    }
    return nullptr;
}

const char *ProcessorTargetAccess::writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source)
{
    // MemWriteN takes a writable buffer; the caller's data is copied once.
    std::vector<unsigned char> data(static_cast<const unsigned char *>(source),
                                    static_cast<const unsigned char *>(source) + items * itemSize);
    unsigned char *in = data.data();
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char *text = processor_.MemWriteN(address, static_cast<unsigned short>(n),
                                                    static_cast<unsigned char>(itemSize), in))
            return text;
        address += n * itemSize;
        in += n * itemSize;
        items -= n;
    }
    return nullptr;
}

const char *ProcessorTargetAccess::startExecution(bool step)
{
    return processor_.PrcStartExecution(step, step, 0xFFFFFFFF, false);
}

const char *ProcessorTargetAccess::haltExecution()
{
    processor_.halt_requested = true;
    bool halted = false;
    return processor_.PrcExecutionHalt(&halted, nullptr, false);
}

const char *ProcessorTargetAccess::pollExecution(bool *halted, int *code)
{
    *halted = false;
    if (const char *text = processor_.PrcPollExecution(halted, nullptr, true))
        return text;
    *halted = processor_.halted;
    *code = processor_.stop_code;
    return nullptr;
}

namespace {

BW_TYPE watch_kind(int type)
{
    return type == 2 ? kBwWrite : type == 3 ? kBwRead : kBwAccess;
}

} // namespace

const char *ProcessorTargetAccess::insertBreakWatch(int type, uint32_t address, unsigned length)
{
    if (type == 0 || type == 1)
        return processor_.PrcBWInsertExecution(address, nullptr, length == 2, type == 0, nullptr);
    // GDB gives the watched length; the DWT takes the mask of the low bits.
    return processor_.PrcBWInsertWatchpoint(address, nullptr, length > 1 ? length - 1 : 0, watch_kind(type), nullptr);
}

const char *ProcessorTargetAccess::removeBreakWatch(int type, uint32_t address, unsigned)
{
    return processor_.PrcBWClearByAddr(address, type <= 1 ? kBwSoftware : watch_kind(type));
}

bool ProcessorTargetAccess::stopWatch(int *type, uint32_t *address)
{
    if (processor_.stop_code != 3 || processor_.hit_id <= 0 || processor_.hit_id > Processor::MAX_BRKWATCH)
        return false;
    const BRKWATCH &e = processor_.entry(processor_.hit_id - 1);
    if (e.kind < kBwWrite || e.kind > kBwAccess)
        return false;
    *type = e.kind == kBwWrite ? 2 : e.kind == kBwRead ? 3 : 4;
    *address = e.address;
    return true;
}

bool ProcessorTargetAccess::monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context)
{
    return processor_.PrcMonitorCommand(text, length, output, context, nullptr);
}

MonitorCapabilities ProcessorTargetAccess::capabilities()
{
    MonitorCapabilities caps;
    caps.coreIdentified = processor_.identified;
    caps.fpbPresent = processor_.fpb_setup();
    caps.fpbComparators = processor_.fpb_code_comparators();
    caps.dwtPresent = processor_.dwt_setup();
    caps.dwtComparators = processor_.dwt_comparators();
    // ARMv6-M has no cycle counter; the others count with DWT_CYCCNT.
    caps.cycleCounter = caps.dwtPresent && !processor_.IsArmV6M();
    caps.cycleCounters = caps.cycleCounter ? 1 : 0;
    caps.softwareBreaksBuiltin = true; // BKPT is part of every Cortex-M core
    return caps;
}

bool ProcessorTargetAccess::formatCoreRegisters(int set, char *buffer, unsigned size)
{
    return processor_.PrcFormatCoreRegs(set, size, buffer, true, 4, nullptr, true);
}

bool ProcessorTargetAccess::lookupRegister(const char *name, int *number, int *size)
{
    const char *group = nullptr;
    return processor_.PrcLookupRegByName(name, number, &group, size, nullptr) && group == nullptr;
}

bool ProcessorTargetAccess::registerValueFromText(int number, const char *text, uint64_t *value)
{
    return processor_.PrcConvertFromEnumToValue(nullptr, number, text, value);
}

// An 8-byte register (D0-D15) reads and writes as two words.
const char *ProcessorTargetAccess::readRegisterValue(int number, int size, uint64_t *value)
{
    uint32_t words[2] = {};
    if (const char *error = processor_.PrcReadRegs(0, number, number, words, false))
        return error;
    *value = size == 8 ? (uint64_t{words[1]} << 32 | words[0]) : words[0];
    return nullptr;
}

const char *ProcessorTargetAccess::writeRegisterValue(int number, int size, uint64_t value)
{
    const uint32_t words[2] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    (void)size;
    return processor_.PrcWriteRegs(0, number, number, words, true);
}

int ProcessorTargetAccess::onDisconnectAction(int set)
{
    if (set >= 0 && set <= 3)
        processor_.close_down_choice = set;
    return processor_.close_down_choice;
}
