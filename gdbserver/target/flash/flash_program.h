// Base of every flash driver object: the flash range, the sector table and
// the operations that the registry, the packet handlers and the command-line
// loads call.
#pragma once

#include "gdbserver/target/flash/flash_chip.h"
#include "gdbserver/target/flash/flash_driver_params.h"

#include <cstdint>
#include <string>
#include <vector>

// One run of equal sectors, or a gap (addresses that are not flash).
struct FlashSectorEntry {
    uint32_t start = 0;
    uint16_t size256 = 0; // sector size in units of 256 bytes
    uint16_t count = 0;
    uint8_t gap = 0;
    uint8_t locked = 0;
};

// One entry of a FlashDevice sector list: sector size, offset from the flash base.
struct FlashDeviceSector {
    uint32_t size;
    uint32_t offset;
};

// The sectors that programming completed (erased, programmed and verified),
// kept by the caller of a download over several FlashProgram calls so that a
// failure can say which sectors already hold the new data.
struct FlashProgramLog {
    struct Run {
        uint32_t first_index, last_index, start, end; // end: one past the last byte
    };
    std::vector<Run> written;

    void Add(uint32_t index, uint32_t start, uint32_t end);
    void Clear() { written.clear(); }
    // "none", or runs such as "16-18 (0x00010000-0x00012FFF), 20 (0x00014000-0x00014FFF)".
    std::string Text() const;
};

// (user, start, length, sector size, locked) -> go on
using FlashSectorFn = bool (*)(void *user, uint32_t start, uint32_t length, uint32_t sector_size, bool locked);

struct FlashProgress;

class Flash_program
{
public:
    static constexpr int kMaxSectorEntries = 32;

    Flash_program(uint32_t base, uint32_t size);
    virtual ~Flash_program();
    Flash_program(const Flash_program &) = delete;
    Flash_program &operator=(const Flash_program &) = delete;

    virtual bool FlashSetup(FlashChip *chip) = 0;
    virtual const char *FlashStart(FlashChip *chip, bool already_resident) = 0;
    virtual const char *FlashEraseAll(FlashChip *chip, bool mass) = 0;
    // length 0xFFFFFFFF: the whole flash
    virtual const char *FlashErase(FlashChip *chip, uint32_t address, uint32_t length, bool allow_mass) = 0;
    virtual const char *FlashProgram(FlashChip *chip, uint32_t address, uint32_t length, const void *data, bool verify,
                                     int unused, bool no_erase) = 0;
    virtual const char *FlashRead(FlashChip *chip, uint32_t address, uint32_t length, void *buffer) = 0;
    virtual const char *FlashBlankCheck(FlashChip *chip, uint32_t address, uint32_t length) = 0;
    virtual const char *FlashVerify(FlashChip *chip, const void *data, uint32_t address, uint32_t length, bool *failed,
                                    uint32_t *first_failing) = 0;
    virtual const char *FlashEnd(FlashChip *chip) = 0;
    virtual const char *FlashParameters(FlashDriverParams *out) = 0;
    // Every output may be null. True when the address lies in a flash sector.
    virtual bool FlashSectorOf(uint32_t address, uint32_t *sector_size, uint32_t *sector_start, uint32_t *sector_index,
                               uint32_t *entry_number, bool *locked);
    virtual bool FlashSectorEnum(FlashSectorFn callback, void *user);

    // Appends the sectors of a FlashDevice sector list (ending with an entry whose
    // offset is 0xFFFFFFFF, at most list_entries read) for the flash at
    // [flash_base, flash_base + flash_size) and adds their number to *total.
    // A list that begins or ends with a gap is built all the same and gives its
    // text in *gap_note. Returns the error of a list that is malformed or does
    // not fit the table; the table is then left as it was.
    const char *AppendSectors(uint32_t flash_base, uint32_t flash_size, const FlashDeviceSector *list,
                              uint32_t list_entries, uint32_t *total, const char **gap_note);

    const char *name = nullptr; // borrowed: the flash region's name
    unsigned char *code_copy = nullptr;
    uint32_t code_copy_size = 0;
    uint32_t uniform_sector_size = 0;
    uint32_t entry_count = 0;
    FlashSectorEntry sectors[kMaxSectorEntries] = {};
    uint32_t flash_base = 0;
    uint32_t flash_size = 0;
    uint32_t reserved_word = 0;
    uint32_t program_word_width = 1;
    uint32_t size_threshold_kb = 0;
    uint32_t programming_buffer_limit = 0;
    bool cannot_read_while_programming = false;
    bool programs_with_code = false;
    bool self_erase = false;
    bool fourth_flag = false;
    // Downloads into this flash skip the compare before a write (the image
    // counts as different) unless the probe interface forces it.
    bool skip_compare = false;
    // Of the last FlashProgram that compared sector checksums; -1 when it did not.
    int sectors_written = -1;
    int sectors_unchanged = -1;
    // Where FlashProgram notes the sectors it completes; null: nowhere beyond
    // the call itself.
    FlashProgramLog *program_log = nullptr;
    // Letters of the progress lines of downloads into this flash.
    const char *progress_prefix = "Pf";
    Flash_program *registry_link = nullptr; // only for ProgMem_cache::PMC_UnregisterAll
};
