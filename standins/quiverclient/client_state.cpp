/*
 * Keeps one connection state for the whole process and turns UTF-8 text into UTF-16 bytes for
 * requests. client_state() hands out the same object on each call without locking it, so callers
 * take its lock before touching the fields. utf16_bytes decodes one code point at a time and
 * writes it through push_cell, low byte first.
 */
#include "standins/quiverclient/client_state.h"

namespace quiverclient {

ClientState &client_state()
{
    static ClientState state;
    return state;
}

namespace {

void push_cell(std::vector<std::uint8_t> &bytes, std::uint32_t cell)
{
    bytes.push_back(static_cast<std::uint8_t>(cell));
    bytes.push_back(static_cast<std::uint8_t>(cell >> 8));
}

} // namespace

std::vector<std::uint8_t> utf16_bytes(const char *text)
{
    std::vector<std::uint8_t> bytes;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        std::uint32_t code = 0xFFFD;
        int extra = 0;
        std::uint32_t minimum = 0;
        if (*p < 0x80) {
            code = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1F, extra = 1, minimum = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0F, extra = 2, minimum = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07, extra = 3, minimum = 0x10000;
        } else {
            extra = -1;
        }
        ++p;
        bool good = extra >= 0;
        for (int i = 0; good && i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                good = false;
            else
                code = code << 6 | (*p & 0x3F);
        }
        // Overlong forms are refused too: C0 80 decodes to 0, below the minimum of 0x80.
        if (!good || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            code = 0xFFFD;
        if (code >= 0x10000) {
            // U+1F600 becomes 0xF600 here, giving the cells D83D and DE00.
            code -= 0x10000;
            push_cell(bytes, 0xD800 | code >> 10);
            push_cell(bytes, 0xDC00 | (code & 0x3FF));
        } else {
            push_cell(bytes, code);
        }
    }
    push_cell(bytes, 0);
    return bytes;
}

} // namespace quiverclient
