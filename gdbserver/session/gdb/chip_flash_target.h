// The chip support object as the target of the flash packets and of the
// command-line flash operations.
#pragma once

#include "gdbserver/session/gdb/gdb_flash_seam.h"

class Chip_supp;

// Adapts a chip object to the flash interface. It leaves keepFlashDriversOpen and disableScheduler
// at their defaults, so drivers are not kept open between downloads and the scheduler call does
// nothing.
class ChipFlashTarget : public GdbFlashTarget
{
public:
    explicit ChipFlashTarget(Chip_supp &chip) : chip_(chip) {}

    ProgMem_cache &flashAreas() override;
    FlashChip *flashChip() override;
    bool attachMode() override;
    bool compareForced() override;
    const char *compareWords(uint32_t address, const void *data, uint32_t length, bool *mismatch) override;
    const char *readWord(uint32_t address, uint32_t *value) override;
    const char *startLoadedImage(bool in_flash, bool halt, uint32_t image_address, char *text) override;
    const char *readSpPcPsr(uint32_t *sp, uint32_t *pc, uint32_t *xpsr) override;
    bool hasCycleCounter() override;
    const char *startCycleCounter() override;
    bool hasMemoryRegions() override;
    int memoryRanges(uint32_t kind_mask, GdbMemoryRange *ranges, int maximum) override;
    bool inMemoryKind(uint32_t kind_mask, uint32_t address) override;

    Chip_supp &chip() { return chip_; }

private:
    // Held by reference and not owned: the chip must outlive this object, and changes made through
    // chip() act on the same one.
    Chip_supp &chip_;
};
