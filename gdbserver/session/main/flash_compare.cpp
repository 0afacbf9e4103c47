// The flash compare of the command-line operations: mismatching words listed
// with their characters, at most 20 of them.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/flash_operations.h"
#include "gdbserver/target/chip/chip_supp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gdbstub {

namespace {

constexpr std::uint32_t kChunk = 131072;
constexpr int kMaxListed = 20;

char shown(std::uint32_t word, int shift)
{
    const int c = static_cast<int>((word >> shift) & 0xFF);
    return std::isprint(c) != 0 ? static_cast<char>(c) : '.';
}

std::uint32_t word_at(const unsigned char *p)
{
    std::uint32_t w = 0;
    std::memcpy(&w, p, 4);
    return w;
}

// Some drivers write the two's complement of the sum of vector-table words
// 0-6 into word 7 of the boot sector: such a word 7 matches whatever the
// file holds there.
bool boot_checksum_word(const unsigned char *flash, std::uint32_t offset, bool at_flash_base)
{
    if (!at_flash_base || offset != 28)
        return false;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 7; ++i)
        sum += word_at(flash + 4 * i);
    return word_at(flash + 28) == 0u - sum;
}

// One chunk of flash into the host, read once: through the driver when one
// is given (it knows flash that faults when erased), else as words.
const char *read_chunk(Chip_supp &chip, Flash_program *driver, std::uint32_t address, std::uint32_t length,
                       std::vector<unsigned char> &out)
{
    out.resize(length);
    if (driver != nullptr)
        return driver->FlashRead(&chip, address, length, out.data());
    std::vector<std::uint32_t> words(length / 4);
    if (const char *error = chip.FlashReadWords(address, length / 4, words.data()))
        return error;
    std::memcpy(out.data(), words.data(), length);
    return nullptr;
}

} // namespace

const char *compare_flash(FlashOpTarget &target, Flash_program *driver, std::uint32_t address,
                          const unsigned char *data, std::uint32_t length, bool *all_matched, std::uint32_t *bytes_read,
                          unsigned char fill, const char *what, const char *prefix, const char *progress_prefix)
{
    Chip_supp &chip = *target.chip;
    const std::uint32_t total = (length + 3u) & ~3u;
    std::vector<unsigned char> host(data, data + length);
    host.resize(total, fill);
    // The boot-sector checksum word is a file's matter: an erased word never
    // stands for it.
    const bool at_flash_base = driver != nullptr && address == driver->flash_base && std::strcmp(what, "blank") != 0;

    // Every byte is read once: a chunk is read whole and its mismatching
    // words are listed from the copy, so a listed word never costs a re-read.
    const char *error = nullptr;
    int listed = 0;
    std::uint32_t at = 0;
    std::vector<unsigned char> flash;
    *bytes_read = 0;
    while (at < total && error == nullptr && listed < kMaxListed) {
        if (progress_prefix != nullptr && target.server != nullptr) {
            char line[160];
            std::snprintf(line, sizeof line, "%s: (%3d) Comparing Flash against %s at 0x%08X\n", progress_prefix,
                          static_cast<int>(std::uint64_t{at} * 100 / total), what, address + at);
            target.server->MsgLog(target.server->logging.progress, "%s%s", line, "");
        }
        const std::uint32_t chunk = std::min(kChunk, total - at);
        error = read_chunk(chip, driver, address + at, chunk, flash);
        if (error != nullptr)
            break;
        *bytes_read += chunk;
        for (std::uint32_t off = 0; off < chunk && listed < kMaxListed; off += 4) {
            const std::uint32_t expected = word_at(host.data() + at + off);
            const std::uint32_t actual = word_at(flash.data() + off);
            if (expected == actual || (at == 0 && boot_checksum_word(flash.data(), off, at_flash_base)))
                continue;
            if (listed == 0)
                WrapperFprintf(stderr, "%sFlash %s verification failed at (at least) these memory addresses\n", prefix,
                               what);
            WrapperFprintf(stderr, "%s@%08X - %s %08X '%c%c%c%c' != flash %08X '%c%c%c%c'\n", prefix,
                           address + at + off, what, expected, shown(expected, 24), shown(expected, 16),
                           shown(expected, 8), shown(expected, 0), actual, shown(actual, 24), shown(actual, 16),
                           shown(actual, 8), shown(actual, 0));
            ++listed;
        }
        at += chunk;
    }
    *all_matched = listed == 0;
    return error;
}

} // namespace gdbstub
