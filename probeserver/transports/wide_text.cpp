/*
 * Converts null-terminated 32-bit text to UTF-16, one code point at a time; a null pointer gives
 * an empty string.
 */
#include "probeserver/transports/wide_text.h"

namespace quiver::transports {

std::u16string utf16FromWide(const wchar_t *text)
{
    std::u16string out;
    if (!text)
        return out;
    for (; *text; ++text)
        appendUtf16(out, static_cast<char32_t>(*text));
    return out;
}

void appendUtf16(std::u16string &out, char32_t code)
{
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code >= 0x10000) {
        // U+1F600 leaves 0xF600 here; the upper ten bits give 0xD83D and the lower ten 0xDE00.
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

} // namespace quiver::transports
