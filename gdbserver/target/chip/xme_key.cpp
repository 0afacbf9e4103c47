/*
 * Turns the hex text of QUIVER_XME_KEY into key bytes during compilation and hands out a pointer
 * to them.
 */
#include "gdbserver/target/chip/xme_key.h"

#ifndef QUIVER_XME_KEY
#error "QUIVER_XME_KEY (16 hex digits) must be defined by the build"
#endif

namespace {

constexpr int hex_digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

struct Key {
    std::uint8_t bytes[kXmeKeyLength];
};

constexpr Key parse(const char *text)
{
    Key key{};
    for (std::size_t i = 0; i < kXmeKeyLength; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            throw "QUIVER_XME_KEY must be 16 hex digits";
        // The first digit is the high half: "a3" gives 10 << 4 | 3, which is 163.
        key.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (text[2 * kXmeKeyLength] != '\0')
        throw "QUIVER_XME_KEY must be 16 hex digits";
    return key;
}

// Being constexpr, this turns a throw in parse into a build error, so malformed text cannot reach
// run time.
constexpr Key kKey = parse(QUIVER_XME_KEY);

} // namespace

namespace gdbstub {

const std::uint8_t *XmeKey()
{
    return kKey.bytes;
}

} // namespace gdbstub
