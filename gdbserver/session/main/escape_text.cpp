/*
 * Turns text into C escapes in one pass: escapeOne encodes a byte into a small piece, and
 * escape_text copies that piece whole or not at all while it adds up the full length. A null
 * buffer only measures, so the result plus one is the size to allocate.
 */
#include "gdbserver/session/main/escape_text.h"

namespace {

// The escape of one byte into out (at most 4 characters); its length.
size_t escapeOne(unsigned char c, char *out)
{
    static const char kHex[] = "0123456789ABCDEF";
    char simple = 0;
    switch (c) {
    case '\t':
        simple = 't';
        break;
    case '\n':
        simple = 'n';
        break;
    case '\r':
        simple = 'r';
        break;
    case '"':
        simple = '"';
        break;
    case '\'':
        simple = '\'';
        break;
    case '\\':
        simple = '\\';
        break;
    default:
        break;
    }
    if (simple) {
        out[0] = '\\';
        out[1] = simple;
        return 2;
    }
    if (c >= 0x20 && c < 0x7F) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[c >> 4];
    out[3] = kHex[c & 0xF];
    return 4;
}

} // namespace

size_t escape_text(char *buffer, size_t size, const char *text)
{
    size_t needed = 0;
    size_t written = 0;
    bool full = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        char piece[4];
        const size_t n = escapeOne(static_cast<unsigned char>(*p), piece);
        needed += n;
        if (!buffer || full)
            continue;
        // One byte stays for the terminator.
        if (size != 0 && written + n > size - 1) {
            // Later, shorter pieces are dropped too, so the output is a true prefix: size 4 with
            // a, b and a newline stores "ab" and returns 4.
            full = true;
            continue;
        }
        for (size_t i = 0; i < n; ++i)
            buffer[written++] = piece[i];
    }
    if (buffer)
        buffer[written] = '\0';
    return needed;
}
