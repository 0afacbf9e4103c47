/*
 * Parses signed integers and compares strings without regard to case. The four readers share one
 * routine: base 0 lets the prefix decide, base 10 takes "010" as ten. The whole-text variants also
 * demand that nothing follows the last digit.
 */
#include "gdbserver/common/number_text.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace gdbstub {

namespace {

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base used, so the digit loop also stops at the terminating NUL.
    return 99;
}

bool read_in_base(const char *p, int base, long long *value, const char **end)
{
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (base == 0) {
        // Requires a hex digit after the "x": "0x1F" is 31, but "0xg" falls to octal, reads the 0
        // and stops at the "x".
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
            base = 16;
            p += 2;
        } else if (p[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    unsigned long long acc = 0;
    const char *start = p;
    while (digit_value(*p) < base) {
        // Saturate instead of wrapping; callers range-check the result.
        if (acc <= (~0ull >> 8))
            acc = acc * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(*p));
        ++p;
    }
    // No digits, as in "" or "-": fails and leaves *value untouched.
    if (p == start) {
        if (end)
            *end = start;
        return false;
    }
    if (acc > 0x7FFFFFFFFFFFFFFFull)
        acc = 0x7FFFFFFFFFFFFFFFull;
    *value = negative ? -static_cast<long long>(acc) : static_cast<long long>(acc);
    if (end)
        *end = p;
    return true;
}

} // namespace

bool read_number(const char *text, long long *value, const char **end)
{
    return read_in_base(text, 0, value, end);
}

bool read_decimal(const char *text, long long *value, const char **end)
{
    return read_in_base(text, 10, value, end);
}

bool read_whole_number(const char *text, long long *value)
{
    const char *end = nullptr;
    // "12k" fails here, yet *value has already been set to 12.
    return read_number(text, value, &end) && *end == '\0';
}

bool read_whole_decimal(const char *text, long long *value)
{
    const char *end = nullptr;
    return read_decimal(text, value, &end) && *end == '\0';
}

bool equals_nocase(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

bool starts_with_nocase(const char *text, const char *prefix)
{
    // An empty prefix matches any text.
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace gdbstub
