#include "gdbserver/session/gdb/processor_target_access.h"

#include "gdbserver/target/processor/processor.h"

#include <vector>

namespace {

constexpr unsigned kMaxItemsPerCall = 0xFFFF;

}  // namespace

bool ProcessorTargetAccess::isHalted()
{
    bool halted = false;
    if (processor_.PrcGetExecutionState(&halted, nullptr, true, false))
        return processor_.halted;
    return halted;
}

bool ProcessorTargetAccess::attachMode() { return processor_.emu()->attach; }

const char* ProcessorTargetAccess::readCoreRegisters(unsigned first, unsigned count, uint32_t* values)
{
    if (count == 0)
        return nullptr;
    return processor_.PrcReadRegs(0, static_cast<int>(first), static_cast<int>(first + count - 1), values, false);
}

const char* ProcessorTargetAccess::writeCoreRegister(unsigned number, uint32_t value)
{
    return processor_.PrcWriteRegs(0, static_cast<int>(number), static_cast<int>(number), &value, true);
}

const char* ProcessorTargetAccess::readMemory(uint32_t address, unsigned items, unsigned itemSize, void* destination)
{
    auto* out = static_cast<unsigned char*>(destination);
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char* text = processor_.MemReadN(address, static_cast<unsigned short>(n),
                                                   static_cast<unsigned char>(itemSize), out))
            return text;
        address += n * itemSize;
        out += n * itemSize;
        items -= n;
    }
    return nullptr;
}

const char* ProcessorTargetAccess::writeMemory(uint32_t address, unsigned items, unsigned itemSize,
                                               const void* source)
{
    // MemWriteN takes a writable buffer; the caller's data is copied once.
    std::vector<unsigned char> data(static_cast<const unsigned char*>(source),
                                    static_cast<const unsigned char*>(source) + items * itemSize);
    unsigned char* in = data.data();
    while (items > 0) {
        const unsigned n = items < kMaxItemsPerCall ? items : kMaxItemsPerCall;
        if (const char* text = processor_.MemWriteN(address, static_cast<unsigned short>(n),
                                                    static_cast<unsigned char>(itemSize), in))
            return text;
        address += n * itemSize;
        in += n * itemSize;
        items -= n;
    }
    return nullptr;
}
