/*
 * Decodes hex text from packets into characters and thread ids, where the form p1.2 puts the
 * process in the upper 32 bits and the thread in the lower.
 */
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/gdb/hex_text.h"

namespace {

constexpr uint32_t ALL_THREADS = 0xFFFFFFFFu;

uint32_t threadNumber(const char *&p, const char *end)
{
    if (end - p >= 2 && p[0] == '-' && p[1] == '1') {
        p += 2;
        return ALL_THREADS;
    }
    return gdb_hex::number(p, end);
}

} // namespace

char convert_hex_token_to_char(const char *p)
{
    const int high = gdb_hex::digit(p[0]);
    const int low = gdb_hex::digit(p[1]);
    // A character that is not a hex digit counts as zero, so "4G" gives 0x40.
    return static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
}

uint64_t parse_thread_id(const char *p, const char *end, const char **next)
{
    uint64_t result = 0;
    if (p < end && *p == 'p') {
        ++p;
        const uint64_t process = threadNumber(p, end);
        uint32_t thread = 0;
        if (p < end && *p == '.') {
            ++p;
            thread = threadNumber(p, end);
        }
        // The process is already 64 bits wide, so the shift loses nothing: p1.-1 gives
        // 0x1FFFFFFFF, and p2 without a thread gives 0x200000000.
        result = (process << 32) | thread;
    } else {
        result = threadNumber(p, end);
    }
    if (next)
        *next = p;
    return result;
}
