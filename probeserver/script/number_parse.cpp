/*
 * Reads digits one by one in the chosen base, with a 64-bit running value so that overflow shows
 * before it can wrap.
 */
#include "probeserver/script/number_parse.h"

#include <cctype>

namespace quiver::script {
namespace {

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

} // namespace

std::size_t parse_unsigned(const char *text, std::uint32_t &value)
{
    unsigned base = 10;
    std::size_t pos = 0;
    if (text[0] == '0') {
        // A hexadecimal digit must follow the x: 0x1F gives 31 with 4 consumed, while 0xZ reads as
        // octal 0 with 1 consumed.
        if ((text[1] == 'x' || text[1] == 'X') && digit_value(text[2]) < 16) {
            base = 16;
            pos = 2;
        } else {
            base = 8;
        }
    }
    std::uint64_t acc = 0;
    bool saturated = false;
    while (digit_value(text[pos]) < static_cast<int>(base)) {
        acc = acc * base + static_cast<unsigned>(digit_value(text[pos]));
        // Clamping here keeps the next multiplication within 64 bits; the remaining digits are
        // still consumed.
        if (acc > 0xFFFFFFFFull) {
            saturated = true;
            acc = 0xFFFFFFFFull;
        }
        ++pos;
    }
    value = saturated ? 0xFFFFFFFFu : static_cast<std::uint32_t>(acc);
    return pos;
}

} // namespace quiver::script
