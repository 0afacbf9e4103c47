// Erase, load, blank check and verify from the command line.
#include "gdbserver/session/main/flash_operations.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/image_blocks.h"
#include "gdbserver/target/chip/chip_supp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace gdbstub {

namespace {

// The blank_check_range and blank_check_all functions return this text for their caller to print;
// the other operations print it themselves.
constexpr const char *kNoFlash = "Ef(11). No flash configured.";

// Uses the steady clock, so a change of the system time during an operation cannot distort the
// result.
long elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Bytes per millisecond equal kB/s with 1 kB as 1000 bytes: 65536 bytes in 250 ms give 262. A time
// of 0 ms counts as 1 ms, which avoids a division by zero.
long rate(std::uint32_t bytes, long ms)
{
    return static_cast<long>(bytes / static_cast<std::uint32_t>(std::max(ms, 1L)));
}

// The kind flag is looked at only for ELF blocks, where a set flag means data.
const char *section_text(const MemoryBlock &b, bool is_elf)
{
    if (!is_elf)
        return "Binary section";
    return b.kind1 ? "ELF data section" : "ELF code section";
}

// The byte that erased flash reads as, asked from the driver; 0xFF when there is no driver or it
// cannot give its parameters.
unsigned char erased_value(Flash_program *driver)
{
    FlashDriverParams p;
    return driver != nullptr && driver->FlashParameters(&p) == nullptr ? p.erased_value : 0xFF;
}

// The checks every file operation starts with; false when the operation
// must not run.
bool file_checks(const char *path, bool is_elf, std::uint32_t base)
{
    // An ELF file carries its own addresses, so a base must be absent or 0. A binary file has none
    // and needs a base, for which 0 is a valid value.
    if (is_elf && base != kNotGiven && base != 0) {
        WrapperFprintf(stderr, "Et:54: Cannot use non-zero -load-base (0x%X) with ELF file: %s\n", base, path);
        return false;
    }
    if (!is_elf && base == kNotGiven) {
        WrapperFprintf(stderr, "Et:95: Must set -load-base or --area with binary file\n");
        return false;
    }
    return true;
}

// State of one file operation, which the block callbacks get back through their void pointer.
// load_block reads the erase, mass and debug flags; verify_block writes all_matched.
struct OpContext {
    FlashOpTarget *target;
    const char *name; // the file name without its directory
    bool is_elf;
    bool erase_first = true;
    bool mass = false;
    bool target_debug = false;
    // Starts true and is only ever cleared, so one mismatching block marks the whole file.
    bool all_matched = true;
};

struct AreaList {
    char *text;
    std::size_t capacity;
};

// Enumeration callback that appends one area to the list. The text must already be a terminated
// string, because its length gives the write position; a full list is cut, not overrun. The end
// shown is inclusive: base 0 with size 0x40000 prints as 0x00000000-0x0003FFFF. The 64-bit sum
// keeps an area that ends at 4 GB from wrapping.
bool append_area(Flash_program *, const char *area_name, std::uint32_t base, std::uint32_t size, const char *, bool,
                 void *user)
{
    auto &list = *static_cast<AreaList *>(user);
    const std::size_t used = std::strlen(list.text);
    std::snprintf(list.text + used, list.capacity - used, "%s'%s' 0x%08X-0x%08llX", used != 0 ? ", " : "",
                  area_name != nullptr ? area_name : "", base,
                  static_cast<unsigned long long>(std::uint64_t{base} + size - (size != 0 ? 1 : 0)));
    return true;
}

// Null when the block lies wholly in one flash area; else a text that names
// the block and the area it leaves (or the areas there are).
const char *block_outside_flash(ProgMem_cache &areas, const MemoryBlock &b, bool is_elf, char *text,
                                std::size_t capacity)
{
    // The text is emptied as well, so the buffer holds a valid string on the null path too.
    if (areas.PMC_Find(b.address, b.length) != nullptr)
        return text[0] = '\0', nullptr;
    // The returned length is used as the write position, so capacity must be larger than this
    // text. It stays under 80 characters and the callers pass 320 bytes; with a smaller buffer,
    // room would wrap around.
    const int head = std::snprintf(text, capacity, "%s %d at 0x%08X len 0x%X ", section_text(b, is_elf), b.index,
                                   b.address, b.length);
    char *rest = text + head;
    const std::size_t room = capacity - static_cast<std::size_t>(head);
    std::uint32_t base = 0, size = 0;
    const char *name = nullptr;
    // The first byte is tried alone. If an area holds it, the block must leave that area at the
    // end, since the search for the whole block has failed: with an area of 0x0-0x3FFFF, a block
    // at 0x3FF00 of length 0x200 runs past the end. The full length is tried next, to find an area
    // that begins inside the block.
    if (areas.PMC_Covered(b.address, 1, &base, &size, &name) != nullptr) {
        std::snprintf(rest, room, "runs past the end of flash area '%s' (0x%08X-0x%08llX)", name ? name : "", base,
                      static_cast<unsigned long long>(std::uint64_t{base} + size - 1));
    } else if (areas.PMC_Covered(b.address, b.length, &base, &size, &name) != nullptr) {
        std::snprintf(rest, room, "starts outside flash, before flash area '%s' (0x%08X-0x%08llX)", name ? name : "",
                      base, static_cast<unsigned long long>(std::uint64_t{base} + size - 1));
    } else {
        char list[160] = "";
        AreaList collected{list, sizeof list};
        (void)areas.PMC_ProgMemEnum(append_area, &collected);
        std::snprintf(rest, room, "lies outside the flash areas (%s)", list);
    }
    return text;
}

// Every block is checked before the first erase: a load that cannot be
// written whole leaves the flash as it was.
bool check_block(const MemoryBlock &b, void *user)
{
    auto &c = *static_cast<OpContext *>(user);
    char text[320];
    if (block_outside_flash(c.target->chip->flash_areas_registry(), b, c.is_elf, text, sizeof text) != nullptr) {
        WrapperFprintf(stderr, "Ed:05: File '%s' load failure: %s - nothing written\n", c.name, text);
        return false;
    }
    // Flash is written in whole words from word boundaries.
    if ((b.address & 3u) != 0) {
        // ANDing the address with its negative leaves its lowest set bit, which is its alignment:
        // 0x1002 gives 2 and 0x1001 gives 1. Other results cannot occur here, as one of the two
        // low bits is set. Only the address is tested, so a length that is not a multiple of 4
        // passes.
        WrapperFprintf(stderr,
                       "Ed:05: File '%s' load failure: %s %d at 0x%08X len 0x%X is aligned to %u byte%s; flash is "
                       "written in 4-byte words from 4-byte boundaries - nothing written\n",
                       c.name, section_text(b, c.is_elf), b.index, b.address, b.length, b.address & (0u - b.address),
                       (b.address & 1u) != 0 ? "" : "s");
        return false;
    }
    return true;
}

// Loads one block by describing it in the server's flash state and then calling MsgFlashLoader.
// The time printed covers that call alone.
bool load_block(const MemoryBlock &b, void *user)
{
    auto &c = *static_cast<OpContext *>(user);
    Gdb_sp_rem &server = *c.target->server;
    WrapperFprintf(stderr, "Nt: Loading '%s' %s 0x%08X len 0x%X\n", c.name, c.is_elf ? "ELF" : "Binary", b.address,
                   b.length);
    server.flash.start = b.address;
    server.flash.pending = b.length;
    server.flash.staged = b.data;
    server.flash.following = b.following;
    server.flash.eraseFirst = c.erase_first;
    server.flash.forceMassErase = c.mass;
    // The target log flag is changed for this one load and goes back to its saved value
    // afterwards.
    const bool level = server.logging.target;
    server.logging.target = c.target_debug;
    const auto began = std::chrono::steady_clock::now();
    const char *error = server.MsgFlashLoader(c.mass);
    const long ms = elapsed_ms(began);
    server.logging.target = level;
    // Reset before the error check, so that a failed load does not leave its erase settings
    // behind. These two go back to fixed values, not to what they held before.
    server.flash.eraseFirst = true;
    server.flash.forceMassErase = false;
    if (error != nullptr) {
        WrapperFprintf(stderr, "Ed:05: File '%s' load failure: %s\n", c.name, error);
        return false;
    }
    WrapperFprintf(stderr, "Nt: Loaded 0x%X bytes in %ldms (about %ldkB/s)\n", b.length, ms, rate(b.length, ms));
    return true;
}

// Checks that the flash under one block is erased. Only the block's address and length count; its
// data is not compared. The driver gives the verdict, and compare_flash is used only to list the
// words behind a failure.
bool blank_check_block(const MemoryBlock &b, void *user)
{
    auto &c = *static_cast<OpContext *>(user);
    Chip_supp &chip = *c.target->chip;
    ProgMem_cache &areas = chip.flash_areas_registry();
    Flash_program *driver = areas.PMC_Find(b.address, b.length);
    if (driver == nullptr) {
        char text[320];
        WrapperFprintf(stderr,
                       c.is_elf ? "Et:84: ELF file '%s' blank check failure: %s\n"
                                : "Et:85: Binary file '%s' blank check failure: %s\n",
                       c.name, block_outside_flash(areas, b, c.is_elf, text, sizeof text));
        return false;
    }
    WrapperFprintf(stderr, "%sChecking blank '%s' %s %d at 0x%08X len 0x%X\n", "Nt: ", c.name,
                   section_text(b, c.is_elf), b.index, b.address, b.length);
    const auto began = std::chrono::steady_clock::now();
    const char *error = areas.PMC_Open(&chip, driver);
    if (error == nullptr)
        error = driver->FlashBlankCheck(&chip, b.address, b.length);
    const long ms = elapsed_ms(began);
    if (error != nullptr) {
        // Comes before the close because it reads the flash through the driver.
        describe_blank_failure(*c.target, driver, b.address, b.length);
        (void)areas.PMC_CloseAll(&chip);
        WrapperFprintf(stderr,
                       c.is_elf ? "Et:84: ELF file '%s' blank check failure: %s\n"
                                : "Et:85: Binary file '%s' blank check failure: %s\n",
                       c.name, error);
        return false;
    }
    (void)areas.PMC_CloseAll(&chip);
    WrapperFprintf(stderr, "%sChecked 0x%X bytes in %ldms (about %ldkB/s) - all blank\n", "Nt: ", b.length, ms,
                   rate(b.length, ms));
    return true;
}

// Compares one block with flash. A mismatch is not an error here: compare_flash lists the words,
// clears matched and returns null, and the block is reported as "verify FAILED". A driver or read
// error is reported with its own text. Both make the result false.
bool verify_block(const MemoryBlock &b, void *user)
{
    auto &c = *static_cast<OpContext *>(user);
    Chip_supp &chip = *c.target->chip;
    ProgMem_cache &areas = chip.flash_areas_registry();
    Flash_program *driver = areas.PMC_Find(b.address, b.length);
    if (driver == nullptr) {
        char text[320];
        WrapperFprintf(stderr,
                       c.is_elf ? "Et:86: ELF file '%s' verify failure: %s\n"
                                : "Et:87: Binary file '%s' verify failure: %s\n",
                       c.name, block_outside_flash(areas, b, c.is_elf, text, sizeof text));
        return false;
    }
    // Pads the last word when the length is not a multiple of 4: a block of 6 bytes is compared as
    // 8, and the last 2 must read as erased.
    const unsigned char erased = erased_value(driver);
    WrapperFprintf(stderr, "%sVerifying '%s' %s %d at 0x%08X len 0x%X\n", "Nt: ", c.name, section_text(b, c.is_elf),
                   b.index, b.address, b.length);
    const char *error = areas.PMC_Open(&chip, driver);
    // Null turns progress lines off, here and in compare_flash.
    const char *progress = nullptr;
    if (c.target->progress)
        progress = driver->progress_prefix != nullptr ? driver->progress_prefix : "Pf";
    // When PMC_Open fails the compare is skipped and this stays true, so error has to be tested
    // before matched below.
    bool matched = true;
    std::uint32_t read = 0;
    const auto began = std::chrono::steady_clock::now();
    if (error == nullptr)
        error = compare_flash(*c.target, driver, b.address, b.data, b.length, &matched, &read, erased, "file",
                              "Nt: ", progress);
    const long ms = elapsed_ms(began);
    // A close error is printed as a note and leaves the verify result as it was.
    const char *close = areas.PMC_CloseAll(&chip);
    if (error == nullptr && close != nullptr)
        WrapperFprintf(stderr, "%sVerify - error closing flash drivers - %s\n", "Nt: ", close);
    if (progress != nullptr && c.target->server != nullptr) {
        const char *line = error != nullptr ? "%s: (100) Comparing Flash ended with an error.\n"
                           : !matched       ? "%s: (100) File does not match flash\n"
                                            : "%s: (100) File matches flash.\n";
        c.target->server->MsgLog(c.target->server->logging.progress, line, progress, "");
    }
    if (error != nullptr) {
        WrapperFprintf(stderr, "Nt: Verify ended with error '%s'\n", error);
        WrapperFprintf(stderr,
                       c.is_elf ? "Et:86: ELF file '%s' verify failure: %s\n"
                                : "Et:87: Binary file '%s' verify failure: %s\n",
                       c.name, error);
        return false;
    }
    WrapperFprintf(stderr, "Nt: Read 0x%X bytes in %ldms (about %ldkB/s) - verify %s\n", read, ms, rate(read, ms),
                   matched ? "succeeded" : "FAILED");
    if (!matched)
        c.all_matched = false;
    return matched;
}

} // namespace

// Goes by the ending of the name alone, in upper or lower case, without opening the file. At least
// one character must come before the extension: "a.elf" passes, ".elf" does not. A null name gives
// false.
bool is_elf_name(const char *name)
{
    if (name == nullptr)
        return false;
    const std::size_t n = std::strlen(name);
    return n > 4 && (strcasecmp(name + n - 4, ".axf") == 0 || strcasecmp(name + n - 4, ".elf") == 0);
}

namespace {

// The sectors of [base, base + size), refused when the range does not begin
// and end on sector bounds: erasing the whole sectors would lose bytes that
// were not named. The text names the bounds of the covering sectors.
const char *check_erase_range(Flash_program *driver, std::uint32_t base, std::uint32_t size, char *text,
                              std::size_t capacity)
{
    // Kept in 64 bits: base 0xFFFFF000 with size 0x1000 ends at 0x100000000, which is allowed,
    // where a 32-bit sum would wrap to 0.
    const std::uint64_t end = std::uint64_t{base} + size;
    std::uint32_t first_size = 0, first_start = 0, last_size = 0, last_start = 0;
    // The size and end tests come first, so that end - 1 is the last byte of the range and fits in
    // 32 bits when its sector is looked up.
    if (size == 0 || end > 0x100000000ull ||
        !driver->FlashSectorOf(base, &first_size, &first_start, nullptr, nullptr, nullptr) ||
        !driver->FlashSectorOf(static_cast<std::uint32_t>(end - 1), &last_size, &last_start, nullptr, nullptr,
                               nullptr)) {
        std::snprintf(text, capacity, "Ef: erase range 0x%X[0x%X] does not lie in flash sectors", base, size);
        return text;
    }
    // With sectors of 0x1000 bytes, base 0x1800 and size 0x1000 touch the sectors at 0x1000 and
    // 0x2000. cover_end is then 0x3000, and the text offers --base 0x1000 --size 0x2000.
    const std::uint64_t cover_end = std::uint64_t{last_start} + last_size;
    if (first_start == base && cover_end == end)
        return nullptr;
    std::snprintf(text, capacity,
                  "Ef: erase range 0x%X[0x%X] is not on sector bounds: the sectors that hold it span 0x%X-0x%llX "
                  "(--base 0x%X --size 0x%llX); nothing was erased",
                  base, size, first_start, static_cast<unsigned long long>(cover_end - 1), first_start,
                  static_cast<unsigned long long>(cover_end - first_start));
    return text;
}

// Null when [base, base + size) lies in the flash area at base; else a text
// that names the range, the area and its bounds. No area at base: null (the
// caller reports that).
const char *range_past_area(ProgMem_cache &areas, const char *what, std::uint32_t base, std::uint32_t size,
                            const char *tail, char *text, std::size_t capacity)
{
    std::uint32_t area_base = 0, area_size = 0;
    const char *name = nullptr;
    if (areas.PMC_Covered(base, 1, &area_base, &area_size, &name) == nullptr)
        return nullptr;
    const std::uint64_t area_end = std::uint64_t{area_base} + area_size;
    // A range may end exactly where the area ends: in an area of 0x40000 bytes at 0, base 0x3F000
    // with size 0x1000 passes and size 0x1001 is refused. The 64-bit sum keeps a huge size from
    // wrapping back into the area.
    if (std::uint64_t{base} + size <= area_end)
        return nullptr;
    std::snprintf(text, capacity, "Ef: %s 0x%X[0x%X] runs past the end of flash area '%s' (0x%08X-0x%08llX)%s", what,
                  base, size, name != nullptr ? name : "", area_base,
                  static_cast<unsigned long long>(area_end - (area_size != 0 ? 1 : 0)), tail);
    return text;
}

} // namespace

// Erases a named range or the flash as a whole, and prints the outcome itself. A range that leaves
// its area or cuts a sector is refused before a driver is opened. After that the first error from
// open, erase or close decides the result.
bool erase_flash(FlashOpTarget &target, std::uint32_t base, std::uint32_t size, bool size_given, bool mass)
{
    Chip_supp &chip = *target.chip;
    ProgMem_cache &areas = chip.flash_areas_registry();
    const char *mass_text = mass ? "Mass " : "";
    // A size names a range (a mass erase always takes the whole flash).
    const bool range = !mass && size_given;
    // The base may still be kNotGiven at this point; the real start is worked out once there is a
    // driver to ask.
    Flash_program *driver = areas.PMC_Find(base, 0);
    const char *error = nullptr;
    // error may point into this buffer, so it must live until the final message is printed.
    char range_text[256];
    const auto began = std::chrono::steady_clock::now();
    if (driver == nullptr) {
        WrapperFprintf(stderr, "Nt: %sErase - can't find a programmable memory area at 0x%X\n", mass_text, base);
        error = kNoFlash;
    } else {
        FlashDriverParams p;
        const bool have_params = driver->FlashParameters(&p) == nullptr;
        std::uint32_t start = base;
        if (base == kNotGiven)
            start = have_params ? p.flash_base : 0;
        if (range) {
            // The sector check runs only when the area check passed, so the shared buffer keeps
            // the text of the first refusal.
            error = range_past_area(areas, "erase range", start, size, "; nothing was erased", range_text,
                                    sizeof range_text);
            if (error == nullptr)
                error = check_erase_range(driver, start, size, range_text, sizeof range_text);
        }
        if (error == nullptr)
            error = areas.PMC_Open(&chip, driver);
        if (error == nullptr) {
            if (!have_params)
                WrapperFprintf(stderr, "Nt: can't find precise flash start address\n");
            if (range) {
                WrapperFprintf(stderr, "Nt: Erase flash at 0x%X size 0x%X\n", start, size);
                error = driver->FlashErase(&chip, start, size, false);
            } else {
                WrapperFprintf(stderr, "Nt: %sErase flash at 0x%X\n", mass_text, start);
                error = driver->FlashEraseAll(&chip, mass);
            }
            // Once opened, the drivers are closed even after a failed erase. A close error counts
            // only if the erase gave none, so the first cause is the one reported.
            const char *close = areas.PMC_CloseAll(&chip);
            if (error == nullptr)
                error = close;
        }
    }
    if (error != nullptr) {
        WrapperFprintf(stderr, "Ed:04: Failed to erase flash: %s\n", error);
        return false;
    }
    WrapperFprintf(stderr, "Nt: %sErase completed (in %ldms)\n", mass ? "Mass" : "", elapsed_ms(began));
    return true;
}

// Walks the file twice, first with check_block and then with load_block; the && keeps the writing
// pass from starting when the check fails. ELF blocks are taken in sorted order, and a binary file
// is placed at base.
bool load_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base, bool erase_first, bool mass,
               bool target_debug)
{
    if (!file_checks(path, is_elf, base))
        return false;
    OpContext c{&target, file_base_name(path), is_elf};
    c.erase_first = erase_first;
    c.mass = mass;
    c.target_debug = target_debug;
    // Tested ahead of the walks, so a chip without flash gets this plain message instead of one
    // about a block outside an empty list of areas.
    if (!target.chip->flash_areas_registry().PMC_SomeRegistered()) {
        WrapperFprintf(stderr, is_elf ? "Ed:05: File '%s' load failure: %s\n" : "Ed:06: File '%s' load failure: %s\n",
                       c.name, kNoFlash);
        return false;
    }
    if (is_elf)
        return for_each_elf_block_sorted(path, check_block, &c) && for_each_elf_block_sorted(path, load_block, &c);
    return for_binary_file(path, base, check_block, &c) && for_binary_file(path, base, load_block, &c);
}

// One walk is enough, unlike in load_file: nothing is written, so a block that fails late leaves
// nothing half done.
bool blank_check_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base)
{
    if (!file_checks(path, is_elf, base))
        return false;
    OpContext c{&target, file_base_name(path), is_elf};
    if (!target.chip->flash_areas_registry().PMC_SomeRegistered()) {
        WrapperFprintf(stderr,
                       is_elf ? "Et:84: ELF file '%s' blank check failure: %s\n"
                              : "Et:85: Binary file '%s' blank check failure: %s\n",
                       c.name, kNoFlash);
        return false;
    }
    return is_elf ? for_elf_file(path, blank_check_block, &c) : for_binary_file(path, base, blank_check_block, &c);
}

// Returns null when the range is blank, else a text for the caller to print. A refusal text lives
// in a buffer that the next refused call on the same thread overwrites, so it must be used before
// then.
const char *blank_check_range(FlashOpTarget &target, std::uint32_t base, std::uint32_t size)
{
    Chip_supp &chip = *target.chip;
    ProgMem_cache &areas = chip.flash_areas_registry();
    Flash_program *driver = areas.PMC_Find(base, 0);
    if (driver == nullptr)
        return kNoFlash;
    WrapperFprintf(stderr, "%sBlank check 0x%08X[0x%X]\n", "Nt: ", base, size);
    // The area test needs a real address, so a missing base becomes the driver's flash base, or 0
    // when its parameters cannot be read.
    if (base == kNotGiven) {
        FlashDriverParams p;
        base = driver->FlashParameters(&p) == nullptr ? p.flash_base : 0;
    }
    // A size is a size: one that runs past the area (0xFFFFFFFF included,
    // which the driver would take as the whole flash) is refused.
    static thread_local char past[256];
    if (const char *refused = range_past_area(areas, "blank check range", base, size, "", past, sizeof past))
        return refused;
    const char *error = areas.PMC_Open(&chip, driver);
    if (error == nullptr) {
        error = driver->FlashBlankCheck(&chip, base, size);
        if (error != nullptr)
            describe_blank_failure(target, driver, base, size);
    }
    // Also reached after a failed open. A close error is printed but not returned, so flash found
    // blank still counts as blank.
    const char *close = areas.PMC_CloseAll(&chip);
    if (error == nullptr && close != nullptr)
        WrapperFprintf(stderr, "%sBlank check - error closing flash drivers - %s\n", "Nt: ", close);
    return error;
}

// Checks the registry's default flash area and no other. Unlike blank_check_range, it returns a
// close error when the check itself passed.
const char *blank_check_all(FlashOpTarget &target)
{
    Chip_supp &chip = *target.chip;
    ProgMem_cache &areas = chip.flash_areas_registry();
    Flash_program *driver = nullptr;
    std::uint32_t base = 0, size = 0;
    const char *name = nullptr;
    if (!areas.PMC_DefaultProgMem(&driver, &base, &size, &name) || driver == nullptr)
        return kNoFlash;
    WrapperFprintf(stderr, "Nt: Blank check all '%s'\n", name != nullptr ? name : "");
    const char *error = areas.PMC_Open(&chip, driver);
    if (error == nullptr) {
        error = driver->FlashBlankCheck(&chip, base, size);
        if (error != nullptr)
            describe_blank_failure(target, driver, base, size);
    }
    const char *close = areas.PMC_CloseAll(&chip);
    return error != nullptr ? error : close;
}

// Lists the words that are not erased, by comparing the flash with a buffer of erased bytes as
// long as the range. It only adds detail to a failure the caller already holds, so the outcome of
// the compare is dropped.
void describe_blank_failure(FlashOpTarget &target, Flash_program *driver, std::uint32_t address, std::uint32_t size)
{
    const unsigned char erased = erased_value(driver);
    std::vector<unsigned char> blank;
    // The buffer can be as large as the whole flash. Running out of memory costs only the listing,
    // as the caller still reports the failure.
    try {
        blank.assign(size, erased);
    } catch (const std::bad_alloc &) {
        WrapperFprintf(stderr, "Ec: no memory for creating blank buffer\n");
        return;
    }
    bool matched = true;
    std::uint32_t read = 0;
    // Read through the driver: where erased flash faults when read, those
    // blocks read as erased and only the programmed words are listed.
    (void)compare_flash(target, driver, address, blank.data(), size, &matched, &read, erased, "blank", "Nt: ", nullptr);
}

// Runs verify_block over the file in one walk, after the same base and flash checks as the other
// file operations.
bool verify_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base)
{
    if (!file_checks(path, is_elf, base))
        return false;
    OpContext c{&target, file_base_name(path), is_elf};
    if (!target.chip->flash_areas_registry().PMC_SomeRegistered()) {
        WrapperFprintf(stderr,
                       is_elf ? "Et:86: ELF file '%s' verify failure: %s\n"
                              : "Et:87: Binary file '%s' verify failure: %s\n",
                       c.name, kNoFlash);
        return false;
    }
    const bool ok = is_elf ? for_elf_file(path, verify_block, &c) : for_binary_file(path, base, verify_block, &c);
    // Both parts must hold: the walk has to finish without a failure, and no block may have
    // cleared all_matched.
    return ok && c.all_matched;
}

} // namespace gdbstub
