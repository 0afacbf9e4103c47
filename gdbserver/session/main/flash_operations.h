// The command-line flash operations: erase, load, blank check and verify of
// ELF or binary files, and the flash compare that lists mismatching words.
#pragma once

#include <cstdint>

class Chip_supp;
class Flash_program;
class Gdb_sp_rem;

namespace gdbstub {

// What every operation works with: the processor object and the protocol
// server whose flash loader writes the blocks.
struct FlashOpTarget {
    Chip_supp *chip = nullptr;
    Gdb_sp_rem *server = nullptr;
    bool progress = false;
};

// Without a size (size_given false) or for a mass erase: the whole flash of
// the area at base. With a size, whatever its value: exactly the sectors of
// that range, which must lie in the area and begin and end on sector bounds.
bool erase_flash(FlashOpTarget &target, std::uint32_t base, std::uint32_t size, bool size_given, bool mass);
bool load_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base, bool erase_first, bool mass,
               bool target_debug);
bool blank_check_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base);
// The range must lie in the flash area at base (or the default area when
// base is kNotGiven); a range past its end is refused with a text naming it.
const char *blank_check_range(FlashOpTarget &target, std::uint32_t base, std::uint32_t size);
const char *blank_check_all(FlashOpTarget &target);
bool verify_file(FlashOpTarget &target, const char *path, bool is_elf, std::uint32_t base);

// Compares length bytes of host data with flash (read through the driver
// when one is given, else as words through the MEM-AP) in chunks of 128 KB,
// listing at most 20 mismatching words; each byte is read once and
// *bytes_read is what was read. A length that is not a multiple of 4 is
// completed with `fill`.
const char *compare_flash(FlashOpTarget &target, Flash_program *driver, std::uint32_t address,
                          const unsigned char *data, std::uint32_t length, bool *all_matched, std::uint32_t *bytes_read,
                          unsigned char fill, const char *what, const char *prefix, const char *progress_prefix);

// Lists where the range differs from the driver's erased value.
void describe_blank_failure(FlashOpTarget &target, Flash_program *driver, std::uint32_t address, std::uint32_t size);

// The ELF rule: longer than 4 characters, ending in ".axf" or ".elf" (any case).
bool is_elf_name(const char *name);

} // namespace gdbstub
