#pragma once
// Hex digits and numbers as they appear inside GDB packets.

#include <cstdint>

namespace gdb_hex {

// Value of one hex digit (either case), or -1.
inline int digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hex digits from p up to end; a value beyond 32 bits saturates at
// 0xFFFFFFFF. No digits gives 0. p is left after the last digit.
inline uint32_t number(const char *&p, const char *end)
{
    uint64_t value = 0;
    while (p < end && digit(*p) >= 0) {
        value = (value << 4) | static_cast<unsigned>(digit(*p));
        if (value > 0xFFFFFFFFu)
            value = 0x100000000u; // stays saturated
        ++p;
    }
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

} // namespace gdb_hex
