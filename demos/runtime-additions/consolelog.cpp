/*
 * Encodes text as UTF-8 and hands it to the platform console one byte at a time. Strings that
 * offer UTF-8 directly are copied out; others are walked by code point through the Char overload.
 */
#include "demos/runtime-additions/consolelog.h"

#include "runtime/core/stringiterator.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private {

namespace Builtins {

Oru::Object GlobalObject::console{Oru::Object::PlainObject};

} // namespace Builtins

namespace {

void write(Platform::PlatformContext *platform, unsigned byte)
{
    platform->consoleWrite(static_cast<char>(byte));
}

} // namespace

void log(Char c)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    if (c <= 0x7F) {
        write(platform, c);
        return;
    }
    // Two bytes carry 11 bits: U+00E9 goes out as C3 A9.
    if (c < 0x800) {
        write(platform, 0xC0 | (c >> 6));
        write(platform, 0x80 | (c & 0x3F));
        return;
    }
    // Replaced before the length is chosen, so the substitute takes the three-byte path as EF BF
    // BD.
    if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x10000) {
        write(platform, 0xE0 | (c >> 12));
        write(platform, 0x80 | ((c >> 6) & 0x3F));
        write(platform, 0x80 | (c & 0x3F));
        return;
    }
    // Four bytes carry 21 bits: U+1F600 goes out as F0 9F 98 80.
    write(platform, 0xF0 | (c >> 18));
    write(platform, 0x80 | ((c >> 12) & 0x3F));
    write(platform, 0x80 | ((c >> 6) & 0x3F));
    write(platform, 0x80 | (c & 0x3F));
}

void log(const String &s)
{
    if (const char *utf8 = s.maybeUtf8()) {
        Platform::PlatformContext *platform = Platform::getPlatformInstance();
        // The length bounds the loop, so a zero byte inside the string is written too.
        const unsigned length = s.lengthField();
        for (unsigned i = 0; i < length; ++i)
            platform->consoleWrite(utf8[i]);
    } else {
        StringIterator it(s);
        while (it.hasNext())
            log(it.next());
    }
    log(Char(' '));
}

} // namespace Oru::Private
