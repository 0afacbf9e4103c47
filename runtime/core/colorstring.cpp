/*
 * Turns a colour string into a 32-bit value with alpha in the top byte. After a leading # the rest
 * is read as hex digits; other text is folded to lower case, hashed letter by letter and looked up
 * by name. Malformed or unknown text yields opaque black, whereas an empty string yields 0.
 */
#include "runtime/core/colornames.h"
#include "runtime/core/stringiterator.h"
#include "runtime/core/stringvalue.h"

namespace Oru::Private {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// The length of lightgoldenrodyellow; a longer word cannot match, so parsing gives up before it
// would overrun the buffer.
constexpr unsigned kLongestColorName = 20;

int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

std::uint32_t parseHexColor(StringIterator &it)
{
    std::uint32_t value = 0;
    unsigned digits = 0;
    while (it.hasNext()) {
        const int digit = hexValue(it.next());
        if (digit < 0)
            return kOpaqueBlack;
        // Digits past the eighth are counted but not shifted in, so nine or more reach the default
        // case.
        if (++digits <= 8)
            value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    switch (digits) {
    case 3: {
        const std::uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
        // Multiplying by 17 doubles a hex digit: #1af gives 0x11, 0xAA and 0xFF.
        return kOpaqueBlack | r * 17 << 16 | g * 17 << 8 | b * 17;
    }
    case 6:
        return kOpaqueBlack | value;
    case 8:
        return value;
    default:
        return kOpaqueBlack;
    }
}

std::uint32_t parseColorName(char32_t first, StringIterator &it)
{
    char name[kLongestColorName];
    unsigned length = 0;
    ColorNameKey key;
    for (char32_t c = first;; c = it.next()) {
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c < 'a' || c > 'z' || length == kLongestColorName)
            return kOpaqueBlack;
        name[length++] = static_cast<char>(c);
        key.add(static_cast<char>(c));
        if (!it.hasNext())
            break;
    }
    std::uint32_t rgb;
    return lookupColorName(name, length, key.value(), rgb) ? kOpaqueBlack | rgb : kOpaqueBlack;
}

} // namespace

PlatformInterface::Rgba32 parseColorString(const String &text)
{
    StringIterator it(text);
    if (!it.hasNext())
        return PlatformInterface::Rgba32(0);
    const char32_t first = it.next();
    if (first == '#')
        return PlatformInterface::Rgba32(parseHexColor(it));
    return PlatformInterface::Rgba32(parseColorName(first, it));
}

} // namespace Oru::Private
