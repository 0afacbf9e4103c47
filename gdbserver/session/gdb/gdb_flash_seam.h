#pragma once
// What the flash packets and the command-line flash operations need of the
// processor object: its flash-area registry and a few processor services.

#include <cstdint>

class ProgMem_cache;
class FlashChip;

// One memory region of the memory map: first and last address.
struct GdbMemoryRange {
    uint32_t first;
    uint32_t last;
};

class GdbFlashTarget
{
public:
    virtual ~GdbFlashTarget() = default;

    virtual ProgMem_cache &flashAreas() = 0;
    virtual FlashChip *flashChip() = 0;
    // Hot attach: flash is never written.
    virtual bool attachMode() = 0;
    // The chip keeps its flash drivers open between downloads.
    virtual bool keepFlashDriversOpen() { return false; }
    // The probe interface wants flash compared before every write.
    virtual bool compareForced() { return false; }

    // Compares `length` bytes (a multiple of 4) at `address` with `data` as
    // 32-bit words; *mismatch when a word differs.
    virtual const char *compareWords(uint32_t address, const void *data, uint32_t length, bool *mismatch) = 0;
    virtual const char *readWord(uint32_t address, uint32_t *value) = 0;

    // Restarts the core from a loaded image; `text` (Processor_base::kStopTextSize) may get a note.
    virtual const char *startLoadedImage(bool in_flash, bool halt, uint32_t image_address, char *text) = 0;
    virtual const char *readSpPcPsr(uint32_t *sp, uint32_t *pc, uint32_t *xpsr) = 0;
    virtual bool hasCycleCounter() = 0;
    // Sets DWT_CTRL bit 0 and clears DWT_CYCCNT.
    virtual const char *startCycleCounter() = 0;
    // The RTOS view (when an RTOS object exists) forgets its threads.
    virtual void disableScheduler() {}

    // The chip has a memory-region list.
    virtual bool hasMemoryRegions() = 0;
    // The regions of a memory-kind mask, sorted and merged where they touch;
    // at most `maximum`.
    virtual int memoryRanges(uint32_t kind_mask, GdbMemoryRange *ranges, int maximum) = 0;
    virtual bool inMemoryKind(uint32_t kind_mask, uint32_t address) = 0;
};
