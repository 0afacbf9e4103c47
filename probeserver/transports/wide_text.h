#pragma once

#include <string>

namespace quiver::transports {

// The library's wide texts are 32-bit on this system; records and RPC
// replies carry UTF-16.
std::u16string utf16FromWide(const wchar_t *text);

// Appends one code point as UTF-16; surrogates and values past U+10FFFF
// become U+FFFD.
void appendUtf16(std::u16string &out, char32_t code);

} // namespace quiver::transports
