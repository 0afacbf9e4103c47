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
constexpr std::uint32_t kVerifyWords = 0x4000;
constexpr int kMaxListed = 20;

struct MismatchState {
    bool seen = false;
    std::uint32_t address = 0xFFFFFFFFu;
};

void record_mismatch(void *context, MNCB_TYPE kind, unsigned address, unsigned char *, unsigned)
{
    auto *state = static_cast<MismatchState *>(context);
    if (kind != 16)
        state->seen = true;
    state->address = address;
}

char shown(std::uint32_t word, int shift)
{
    const int c = static_cast<int>((word >> shift) & 0xFF);
    return std::isprint(c) != 0 ? static_cast<char>(c) : '.';
}

// Compares one chunk through the MEM-AP, stopping at the first mismatch.
const char *verify_words(Chip_supp &chip, std::uint32_t address, const unsigned char *data, std::uint32_t length,
                         MismatchState &state)
{
    std::vector<unsigned char> expected;
    for (std::uint32_t off = 0; off < length && !state.seen;) {
        const std::uint32_t words = std::min(kVerifyWords, (length - off) / 4);
        expected.assign(data + off, data + off + words * 4);
        if (const char *error = chip.MemVerifyN(address + off, static_cast<unsigned short>(words), 4, expected.data()))
            return error;
        off += words * 4;
    }
    return nullptr;
}

std::uint32_t host_word(const unsigned char *p)
{
    std::uint32_t w = 0;
    std::memcpy(&w, p, 4);
    return w;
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

    MismatchState state;
    chip.MemRegisterNCB(record_mismatch, &state);
    const char *error = nullptr;
    int listed = 0;
    std::uint32_t at = 0;
    *bytes_read = 0;
    while (at < total && error == nullptr && listed < kMaxListed) {
        if (progress_prefix != nullptr && target.server != nullptr) {
            char line[160];
            std::snprintf(line, sizeof line, "%s: (%3d) Comparing Flash against %s at 0x%08X\n", progress_prefix,
                          static_cast<int>(std::uint64_t{at} * 100 / total), what, address + at);
            target.server->MsgLog(target.server->logProgress, "%s%s", line, "");
        }
        const std::uint32_t chunk = std::min(kChunk, total - at);
        state.seen = false;
        state.address = 0xFFFFFFFFu;
        if (driver != nullptr) {
            bool failed = false;
            std::uint32_t first = 0xFFFFFFFFu;
            error = driver->FlashVerify(&chip, host.data() + at, address + at, chunk, &failed, &first);
            if (error == nullptr && failed) {
                state.seen = true;
                state.address = first;
            }
        } else {
            error = verify_words(chip, address + at, host.data() + at, chunk, state);
        }
        *bytes_read += chunk;
        if (!state.seen) {
            at += chunk;
            continue;
        }
        // The word that differs, listed; the compare goes on after it.
        const std::uint32_t where = state.address & ~3u;
        const std::uint32_t offset = where >= address ? where - address : 0;
        const std::uint32_t expected = offset + 4 <= total ? host_word(host.data() + offset) : 0;
        if (listed == 0)
            WrapperFprintf(stderr, "%sFlash %s verification failed at (at least) these memory addresses\n", prefix,
                           what);
        unsigned actual = 0;
        const char *read_error = chip.MemRead1Word(where, &actual, true, nullptr);
        if (read_error != nullptr && std::strncmp(read_error, "Em(12)", 6) == 0) {
            WrapperFprintf(stderr, "%s@%08X - %s %08X '%c%c%c%c' != flash FAULT\n", prefix, where, what, expected,
                           shown(expected, 24), shown(expected, 16), shown(expected, 8), shown(expected, 0));
        } else if (read_error != nullptr) {
            WrapperFprintf(stderr, "%s@%08X - verify failed here\n", prefix, where);
        } else {
            WrapperFprintf(stderr, "%s@%08X - %s %08X '%c%c%c%c' != flash %08X '%c%c%c%c'\n", prefix, where, what,
                           expected, shown(expected, 24), shown(expected, 16), shown(expected, 8), shown(expected, 0),
                           actual, shown(actual, 24), shown(actual, 16), shown(actual, 8), shown(actual, 0));
        }
        ++listed;
        at = std::max(at, offset + 4);
    }
    chip.MemRegisterNCB(nullptr, nullptr);
    *all_matched = listed == 0;
    return error;
}

} // namespace gdbstub
