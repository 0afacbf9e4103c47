// Writing one piece of a download block to one flash area: compare first,
// then (mass) erase and program sector by sector; and the vector check after
// a load that did not start at 0.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_flash_seam.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/target/flash/prog_mem_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes compared in one round. The compare loop ends at the first round that differs, so this also
// bounds how much is read beyond the first difference.
constexpr uint32_t kCompareStep = 65536;

// Memory kinds (bit 1 << kind): ROM, Flash, ExtFlash; RAM, ExtRAM.
constexpr uint32_t kCodeKinds = 0x16;
// With one bit per kind, 0x16 selects kinds 1, 2 and 4, and 0x300 selects kinds 8 and 9.
constexpr uint32_t kRamKinds = 0x300;

// One FlashProgram call. Steps follow each other without gaps in rising address order; the sector
// numbers are inclusive and serve the log lines.
struct WriteStep {
    uint32_t at;
    uint32_t length;
    uint32_t firstSector;
    uint32_t lastSector;
};

// The write steps of [address, end): each covers up to max(sector size,
// unit) bytes and ends at a sector boundary (or at the end).
bool planSteps(Flash_program &driver, uint32_t address, uint32_t end, uint32_t unit, std::vector<WriteStep> &steps)
{
    uint32_t at = address;
    while (at < end) {
        uint32_t size = 0, start = 0, index = 0;
        if (!driver.FlashSectorOf(at, &size, &start, &index, nullptr, nullptr) || size == 0)
            return false;
        // With 4 KB sectors, a 16 KB unit and at = 0x1800, span is 0x4000. Sectors are added until
        // one would end beyond 0x5800, so the step stops at 0x5000 and the next one starts there.
        const uint64_t span = std::max(size, unit);
        // Kept in 64 bits: a sector that ends at the 4 GB boundary gives 0x100000000 instead of
        // wrapping to 0.
        uint64_t stepEnd = uint64_t{start} + size;
        uint32_t last = index;
        while (stepEnd < end) {
            uint32_t nextSize = 0, nextStart = 0, nextIndex = 0;
            // A failed lookup here just closes the step. The outer loop then asks for the same
            // address again and reports the gap by returning false.
            if (!driver.FlashSectorOf(static_cast<uint32_t>(stepEnd), &nextSize, &nextStart, &nextIndex, nullptr,
                                      nullptr) ||
                nextSize == 0 || uint64_t{nextStart} + nextSize - at > span)
                break;
            stepEnd = uint64_t{nextStart} + nextSize;
            last = nextIndex;
        }
        const uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(stepEnd, end));
        steps.push_back({at, stop - at, index, last});
        at = stop;
    }
    return true;
}

long long milliseconds(uint64_t micros)
{
    return static_cast<long long>(micros / 1000);
}

} // namespace

// Returns nullptr on success or when flash already holds the image, else the error text. The block
// state is shared by all pieces of one download block, so a mass erase done for one piece still
// counts for the next.
const char *Gdb_sp_rem::writeFlashPiece(Flash_program *driver, uint32_t address, uint32_t size,
                                        const unsigned char *data, FlashBlockState &block, uint32_t blockLength)
{
    ProgMem_cache &areas = flashTarget->flashAreas();
    FlashChip *chip = flashTarget->flashChip();
    const char *prefix = driver->progress_prefix != nullptr ? driver->progress_prefix : "Pf";
    FlashDriverParams params;
    // Without parameters the erased value falls back to 0xFF and the unit to 0, which leaves the
    // sector size alone to set the step length.
    const bool haveParams = driver->FlashParameters(&params) == nullptr;
    const unsigned char erased = haveParams ? params.erased_value : 0xFF;
    const uint32_t unit = haveParams ? params.page_size : 0;

    // A piece that does not end on a word is padded with the erased value.
    const uint32_t padded = (size + 3u) & ~3u;
    std::vector<unsigned char> copy;
    const unsigned char *bytes = data;
    if (padded != size) {
        copy.assign(data, data + size);
        copy.resize(padded, erased);
        bytes = copy.data();
    }

    // A driver may skip the compare: the image then counts as different.
    const bool compare = !driver->skip_compare || flashTarget->compareForced();
    // Starting as a mismatch makes the loop below run zero times when the compare is skipped.
    bool mismatch = !compare;
    const char *error = nullptr;
    // For 200000 bytes the rounds are 65536, 65536, 65536 and 3392 bytes, logged as 0, 32, 65 and
    // 98 percent. With padded = 0 the body never runs, so nothing is divided by zero.
    for (uint32_t off = 0; off < padded && !mismatch; off += kCompareStep) {
        const uint32_t step = std::min(kCompareStep, padded - off);
        logAt(logging.progress, "%s: (%3d) Comparing Flash against file at 0x%08X\n", prefix,
              static_cast<int>(uint64_t{off} * 100 / padded), address + off);
        error = flashTarget->compareWords(address + off, bytes + off, step, &mismatch);
        // Flash that faults when read (erased pages on some devices) differs
        // from any image: it is written, not reported.
        if (error != nullptr && std::strncmp(error, "Em(12)", 6) == 0) {
            error = nullptr;
            mismatch = true;
        }
        if (error != nullptr)
            break;
    }
    if (compare)
        logAt(logging.progress,
              error != nullptr ? "%s: (100) Comparing Flash ended with an error.\n"
              : mismatch       ? "%s: (100) Mismatched - will write.\n"
                               : "%s: (100) Flash matches - done.\n",
              prefix);
    if (error != nullptr)
        return error;
    if (!mismatch) {
        logAt(logging.target, "Nt: Image and flash match - no write needed\n");
        // A matching piece counts as touched too: a mass erase for a later piece of the block
        // would wipe the contents just found to be right.
        block.touched = true;
        return nullptr;
    }

    if ((error = areas.PMC_Open(chip, driver)) != nullptr) {
        (void)areas.PMC_CloseAll(chip);
        return error;
    }
    logAt(logging.target, "Nt: Writing %d bytes to address 0x%08X in Flash\n", static_cast<int>(padded), address);

    // The size is cut to whole KB: with a threshold of 512, a block of 524288 bytes qualifies and
    // one of 524287 (511 KB) does not. Zero turns the size rule off, but forceMassErase still
    // applies. Either way the erase must come before any piece of the block is written or accepted
    // as matching.
    const uint32_t threshold = driver->size_threshold_kb;
    if (block.massAllowed && !block.touched &&
        (flash.forceMassErase || (threshold != 0 && blockLength / 1024 >= threshold))) {
        logAt(logging.progress, "%s: (  0) Mass erasing Flash\n", prefix);
        const uint64_t began = flashClockTicks();
        error = driver->FlashEraseAll(chip, true);
        const uint64_t spent = flashClockTicks() - began;
        flash.ticks += spent;
        if (error == nullptr) {
            block.massErased = true;
            logAt(logging.target, "Nt: Mass erased flash in %lldmsec\n", milliseconds(spent));
        }
    }
    // Set even if the mass erase failed, so it is not tried again for the next piece.
    block.touched = true;

    std::vector<WriteStep> steps;
    // Planned in full before programming starts, so a hole in the sector layout is found before
    // any sector of this piece is programmed.
    if (error == nullptr && !planSteps(*driver, address, address + padded, unit, steps))
        error = gdb_errors::MISSING_FLASH_AREA;
    for (std::size_t i = 0; error == nullptr && i < steps.size(); ++i) {
        const WriteStep &s = steps[i];
        const int percent = static_cast<int>(uint64_t{s.at - address} * 100 / padded);
        const bool range = s.firstSector != s.lastSector;
        if (range) {
            logAt(logging.progress, "%s: %d of %d (%3d) Writing sectors %d-%d at 0x%08X with %d bytes\n", prefix,
                  static_cast<int>(i + 1), static_cast<int>(steps.size()), percent, static_cast<int>(s.firstSector),
                  static_cast<int>(s.lastSector), s.at, static_cast<int>(s.length));
        } else {
            logAt(logging.progress, "%s: (%3d) Writing sector %d at 0x%08X with %d bytes\n", prefix, percent,
                  static_cast<int>(s.firstSector), s.at, static_cast<int>(s.length));
        }
        const uint64_t began = flashClockTicks();
        // The driver holds the log pointer just for this call; it is cleared before the error is
        // looked at, so a failure does not leave it set.
        driver->program_log = &flash.log;
        error = driver->FlashProgram(chip, s.at, s.length, bytes + (s.at - address), true, 0,
                                     block.massErased || !flash.eraseFirst);
        driver->program_log = nullptr;
        const uint64_t spent = flashClockTicks() - began;
        flash.ticks += spent;
        if (error != nullptr)
            break;
        // Both counters are needed: a call that wrote nothing counts as verified only if it also
        // found unchanged sectors.
        const char *how = driver->sectors_written == 0 && driver->sectors_unchanged > 0 ? "Verified-same"
                          : block.massErased                                            ? "Wrote"
                                                                                        : "Erased/Wrote";
        if (range) {
            logAt(logging.target, "Nt: %s sector %d-%d with %d bytes in %lldmsec\n", how,
                  static_cast<int>(s.firstSector), static_cast<int>(s.lastSector), static_cast<int>(s.length),
                  milliseconds(spent));
        } else {
            logAt(logging.target, "Nt: %s sector %d with %d bytes in %lldmsec\n", how, static_cast<int>(s.firstSector),
                  static_cast<int>(s.length), milliseconds(spent));
        }
    }

    // After a failure the result of closing is dropped so that the first error reaches the caller.
    // After a success a failed close becomes the error of the whole write, unless the drivers are
    // to stay open.
    if (error != nullptr) {
        (void)areas.PMC_CloseAll(chip);
    } else if (!flashTarget->keepFlashDriversOpen()) {
        error = areas.PMC_CloseAll(chip);
    }
    logAt(logging.progress,
          error != nullptr ? "%s: (100) Writing Flash ended with an error.\n"
                           : "%s: (100) Finished writing Flash successfully.\n",
          prefix);
    return error;
}

// Returns 0 if the table looks usable, else the first check that failed: 1 unreadable memory, 2
// both words erased, 3 no Thumb bit, 4 entry outside code and RAM, 5 stack outside RAM, 6 no code
// at the entry.
int Gdb_sp_rem::checkVectorTable(uint32_t base)
{
    uint32_t stack = 0, reset = 0;
    if (flashTarget->readWord(base, &stack) != nullptr || flashTarget->readWord(base + 4, &reset) != nullptr)
        return 1;
    if (stack == 0xFFFFFFFFu && reset == 0xFFFFFFFFu)
        return 2;
    if ((reset & 1u) == 0)
        return 3; // a Cortex-M reset vector is a Thumb address
    const uint32_t entry = reset & ~1u;
    // Without a region list the two range checks are skipped and the contents alone decide.
    const bool haveRegions = flashTarget->hasMemoryRegions();
    if (haveRegions && !flashTarget->inMemoryKind(kCodeKinds | kRamKinds, entry))
        return 4;
    // The initial stack pointer is one past the top of the stack.
    if (haveRegions && !flashTarget->inMemoryKind(kRamKinds, stack - 1))
        return 5;
    uint32_t word = 0;
    if (flashTarget->readWord(entry & ~3u, &word) != nullptr)
        return 1;
    // Thumb code is aligned to 2 bytes but read here as a word. A reset value of 0x08000103 gives
    // entry 0x08000102, whose first instruction is the upper half of the word at 0x08000100.
    const uint32_t halfword = (entry & 2u) != 0 ? word >> 16 : word & 0xFFFFu;
    if (halfword == 0xFFFFu || halfword == 0)
        return 6;
    return 0;
}
