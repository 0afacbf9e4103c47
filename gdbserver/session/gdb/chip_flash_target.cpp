/*
 * Carries out flash-target requests by passing them to the chip object, adapting argument order
 * and result form where the two differ. Most calls are plain forwards whose error text goes back
 * unchanged, null meaning success. Comparing is the exception: the chip reports a difference
 * through a callback, which is registered just for the duration of one compare.
 */
#include "gdbserver/session/gdb/chip_flash_target.h"

#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/probe/emu_if.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Words compared per MemVerifyN call: one MEM-AP run, so a compare stops
// within a run of the first difference instead of reading the whole step
// (a changed image differs in its first words).
constexpr uint32_t kVerifyWords = 256;
// Group-5 register numbers are the registers' addresses.
const int kDwtCtrl = static_cast<int>(Processor_registers::DWT_CTRL);
const int kDwtCyccnt = static_cast<int>(Processor_registers::DWT_CYCCNT);

struct MismatchRecord {
    bool seen = false;
    unsigned address = 0xFFFFFFFFu;
};

// Runs inside MemVerifyN; context is the record that compareWords registered, and setting seen
// ends its loop.
void recordMismatch(void *context, MNCB_TYPE, unsigned address, unsigned char *, unsigned)
{
    auto *record = static_cast<MismatchRecord *>(context);
    record->seen = true;
    record->address = address;
}

} // namespace

ProgMem_cache &ChipFlashTarget::flashAreas()
{
    return chip_.flash_areas_registry();
}

FlashChip *ChipFlashTarget::flashChip()
{
    return &chip_;
}

bool ChipFlashTarget::attachMode()
{
    return chip_.FlashAttachMode();
}

bool ChipFlashTarget::compareForced()
{
    // Without a probe interface nothing forces a compare, so the answer is false.
    return chip_.emu() != nullptr && chip_.emu()->flash_compare_forced;
}

// A difference is not an error: it comes back in *mismatch, while the returned text tells of a
// failed access.
const char *ChipFlashTarget::compareWords(uint32_t address, const void *data, uint32_t length, bool *mismatch)
{
    *mismatch = false;
    MismatchRecord record;
    chip_.MemRegisterNCB(recordMismatch, &record);
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::vector<unsigned char> expected;
    const char *error = nullptr;
    for (uint32_t off = 0; off < length && !record.seen && error == nullptr;) {
        // A length of 1032 gives runs of 256 and 2 words. Fewer than 4 remaining bytes make words
        // 0, which ends the loop.
        const uint32_t words = std::min(kVerifyWords, (length - off) / 4);
        if (words == 0)
            break;
        expected.assign(bytes + off, bytes + off + words * 4);
        error = chip_.MemVerifyN(address + off, static_cast<unsigned short>(words), 4, expected.data());
        off += words * 4;
    }
    // The record lives on this stack frame, so the callback must be removed before returning, on
    // the error path as well.
    chip_.MemRegisterNCB(nullptr, nullptr);
    *mismatch = record.seen;
    return error;
}

const char *ChipFlashTarget::readWord(uint32_t address, uint32_t *value)
{
    unsigned word = 0;
    const char *error = chip_.MemRead1Word(address, &word, true, nullptr);
    *value = word;
    return error;
}

const char *ChipFlashTarget::startLoadedImage(bool in_flash, bool halt, uint32_t image_address, char *text)
{
    return chip_.PrcStartLoadedImage(in_flash, halt, image_address, text);
}

const char *ChipFlashTarget::readSpPcPsr(uint32_t *sp, uint32_t *pc, uint32_t *xpsr)
{
    // The chip call takes pc before sp, the reverse of this method's order.
    return chip_.PrcReadSpPcPsr(pc, sp, xpsr);
}

bool ChipFlashTarget::hasCycleCounter()
{
    // ARMv6-M has no cycle counter.
    return chip_.dwt_setup() && !chip_.IsArmV6M();
}

const char *ChipFlashTarget::startCycleCounter()
{
    std::uint32_t control = 0;
    if (const char *error = chip_.PrcReadRegs(5, kDwtCtrl, kDwtCtrl, &control, true))
        return error;
    // Sets the enable bit on the value just read, so the other control bits keep their state. The
    // count is zeroed last, after counting has been enabled.
    control |= 1u;
    if (const char *error = chip_.PrcWriteRegs(5, kDwtCtrl, kDwtCtrl, &control, true))
        return error;
    const std::uint32_t zero = 0;
    return chip_.PrcWriteRegs(5, kDwtCyccnt, kDwtCyccnt, &zero, true);
}

bool ChipFlashTarget::hasMemoryRegions()
{
    return chip_.memory_map != nullptr;
}

int ChipFlashTarget::memoryRanges(uint32_t kind_mask, GdbMemoryRange *ranges, int maximum)
{
    // The check on maximum also keeps a negative value from becoming a huge vector size.
    if (chip_.memory_map == nullptr || maximum <= 0)
        return 0;
    std::vector<Memory_type::Pair> pairs(static_cast<std::size_t>(maximum));
    int n = chip_.memory_map->MemTypeFind(kind_mask, pairs.data(), maximum, true);
    // A negative result still carries the number of pairs in its magnitude, so -8 means 8 ranges
    // to copy.
    if (n < 0)
        n = -n;
    for (int i = 0; i < n; ++i)
        ranges[i] = {pairs[static_cast<std::size_t>(i)].first, pairs[static_cast<std::size_t>(i)].last};
    return n;
}

bool ChipFlashTarget::inMemoryKind(uint32_t kind_mask, uint32_t address)
{
    return chip_.memory_map != nullptr && chip_.memory_map->MemTypeFind(kind_mask, address);
}
