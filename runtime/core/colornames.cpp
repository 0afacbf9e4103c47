// The colour keywords of SVG 1.1 with their standard values, looked up by a
// 16-bit key computed from the letters and confirmed by the name itself.
#include "runtime/core/colornames.h"

#include <algorithm>
#include <array>

namespace Oru::Private {

namespace {

// Holds just the 24 colour bits; parseColorName adds the opaque alpha, so the top byte of rgb
// stays zero in every row.
struct NamedColor {
    const char *name;
    std::uint32_t rgb;
};

// Row order does not matter to the lookup, which goes through kSortedKeys, but colorNameAt hands
// the rows out in this order. Names consist of lower-case letters only, because the parser folds
// case before comparing and accepts nothing outside a to z. A name of more than 20 letters would
// also need a larger kLongestColorName in colorstring.cpp.
constexpr NamedColor kColors[] = {
    {"aliceblue", 0xF0F8FFu},
    {"antiquewhite", 0xFAEBD7u},
    {"aqua", 0x00FFFFu},
    {"aquamarine", 0x7FFFD4u},
    {"azure", 0xF0FFFFu},
    {"beige", 0xF5F5DCu},
    {"bisque", 0xFFE4C4u},
    {"black", 0x000000u},
    {"blanchedalmond", 0xFFEBCDu},
    {"blue", 0x0000FFu},
    {"blueviolet", 0x8A2BE2u},
    {"brown", 0xA52A2Au},
    {"burlywood", 0xDEB887u},
    {"cadetblue", 0x5F9EA0u},
    {"chartreuse", 0x7FFF00u},
    {"chocolate", 0xD2691Eu},
    {"coral", 0xFF7F50u},
    {"cornflowerblue", 0x6495EDu},
    {"cornsilk", 0xFFF8DCu},
    {"crimson", 0xDC143Cu},
    {"cyan", 0x00FFFFu},
    {"darkblue", 0x00008Bu},
    {"darkcyan", 0x008B8Bu},
    {"darkgoldenrod", 0xB8860Bu},
    {"darkgray", 0xA9A9A9u},
    {"darkgreen", 0x006400u},
    {"darkgrey", 0xA9A9A9u},
    {"darkkhaki", 0xBDB76Bu},
    {"darkmagenta", 0x8B008Bu},
    {"darkolivegreen", 0x556B2Fu},
    {"darkorange", 0xFF8C00u},
    {"darkorchid", 0x9932CCu},
    {"darkred", 0x8B0000u},
    {"darksalmon", 0xE9967Au},
    {"darkseagreen", 0x8FBC8Fu},
    {"darkslateblue", 0x483D8Bu},
    {"darkslategray", 0x2F4F4Fu},
    {"darkslategrey", 0x2F4F4Fu},
    {"darkturquoise", 0x00CED1u},
    {"darkviolet", 0x9400D3u},
    {"deeppink", 0xFF1493u},
    {"deepskyblue", 0x00BFFFu},
    {"dimgray", 0x696969u},
    {"dimgrey", 0x696969u},
    {"dodgerblue", 0x1E90FFu},
    {"firebrick", 0xB22222u},
    {"floralwhite", 0xFFFAF0u},
    {"forestgreen", 0x228B22u},
    {"fuchsia", 0xFF00FFu},
    {"gainsboro", 0xDCDCDCu},
    {"ghostwhite", 0xF8F8FFu},
    {"gold", 0xFFD700u},
    {"goldenrod", 0xDAA520u},
    {"gray", 0x808080u},
    {"green", 0x008000u},
    {"greenyellow", 0xADFF2Fu},
    {"grey", 0x808080u},
    {"honeydew", 0xF0FFF0u},
    {"hotpink", 0xFF69B4u},
    {"indianred", 0xCD5C5Cu},
    {"indigo", 0x4B0082u},
    {"ivory", 0xFFFFF0u},
    {"khaki", 0xF0E68Cu},
    {"lavender", 0xE6E6FAu},
    {"lavenderblush", 0xFFF0F5u},
    {"lawngreen", 0x7CFC00u},
    {"lemonchiffon", 0xFFFACDu},
    {"lightblue", 0xADD8E6u},
    {"lightcoral", 0xF08080u},
    {"lightcyan", 0xE0FFFFu},
    {"lightgoldenrodyellow", 0xFAFAD2u},
    {"lightgray", 0xD3D3D3u},
    {"lightgreen", 0x90EE90u},
    {"lightgrey", 0xD3D3D3u},
    {"lightpink", 0xFFB6C1u},
    {"lightsalmon", 0xFFA07Au},
    {"lightseagreen", 0x20B2AAu},
    {"lightskyblue", 0x87CEFAu},
    {"lightslategray", 0x778899u},
    {"lightslategrey", 0x778899u},
    {"lightsteelblue", 0xB0C4DEu},
    {"lightyellow", 0xFFFFE0u},
    {"lime", 0x00FF00u},
    {"limegreen", 0x32CD32u},
    {"linen", 0xFAF0E6u},
    {"magenta", 0xFF00FFu},
    {"maroon", 0x800000u},
    {"mediumaquamarine", 0x66CDAAu},
    {"mediumblue", 0x0000CDu},
    {"mediumorchid", 0xBA55D3u},
    {"mediumpurple", 0x9370DBu},
    {"mediumseagreen", 0x3CB371u},
    {"mediumslateblue", 0x7B68EEu},
    {"mediumspringgreen", 0x00FA9Au},
    {"mediumturquoise", 0x48D1CCu},
    {"mediumvioletred", 0xC71585u},
    {"midnightblue", 0x191970u},
    {"mintcream", 0xF5FFFAu},
    {"mistyrose", 0xFFE4E1u},
    {"moccasin", 0xFFE4B5u},
    {"navajowhite", 0xFFDEADu},
    {"navy", 0x000080u},
    {"oldlace", 0xFDF5E6u},
    {"olive", 0x808000u},
    {"olivedrab", 0x6B8E23u},
    {"orange", 0xFFA500u},
    {"orangered", 0xFF4500u},
    {"orchid", 0xDA70D6u},
    {"palegoldenrod", 0xEEE8AAu},
    {"palegreen", 0x98FB98u},
    {"paleturquoise", 0xAFEEEEu},
    {"palevioletred", 0xDB7093u},
    {"papayawhip", 0xFFEFD5u},
    {"peachpuff", 0xFFDAB9u},
    {"peru", 0xCD853Fu},
    {"pink", 0xFFC0CBu},
    {"plum", 0xDDA0DDu},
    {"powderblue", 0xB0E0E6u},
    {"purple", 0x800080u},
    {"red", 0xFF0000u},
    {"rosybrown", 0xBC8F8Fu},
    {"royalblue", 0x4169E1u},
    {"saddlebrown", 0x8B4513u},
    {"salmon", 0xFA8072u},
    {"sandybrown", 0xF4A460u},
    {"seagreen", 0x2E8B57u},
    {"seashell", 0xFFF5EEu},
    {"sienna", 0xA0522Du},
    {"silver", 0xC0C0C0u},
    {"skyblue", 0x87CEEBu},
    {"slateblue", 0x6A5ACDu},
    {"slategray", 0x708090u},
    {"slategrey", 0x708090u},
    {"snow", 0xFFFAFAu},
    {"springgreen", 0x00FF7Fu},
    {"steelblue", 0x4682B4u},
    {"tan", 0xD2B48Cu},
    {"teal", 0x008080u},
    {"thistle", 0xD8BFD8u},
    {"tomato", 0xFF6347u},
    {"turquoise", 0x40E0D0u},
    {"violet", 0xEE82EEu},
    {"wheat", 0xF5DEB3u},
    {"white", 0xFFFFFFu},
    {"whitesmoke", 0xF5F5F5u},
    {"yellow", 0xFFFF00u},
    {"yellowgreen", 0x9ACD32u},
};

constexpr unsigned kColorCount = sizeof kColors / sizeof kColors[0];
// Adding or dropping a row stops the build here until the count is updated. Beyond 256 rows the
// 8-bit index in KeyEntry could no longer reach them all.
static_assert(kColorCount == 147);

// Pairs a key with its row in kColors, so that sorting moves these small entries and leaves the
// table itself in order.
struct KeyEntry {
    std::uint16_t key;
    std::uint8_t index;
};

// Feeds the letters to ColorNameKey just as parseColorName does at run time, so both sides arrive
// at the same key. For red the letters contribute 8, 2 and 1, and the hash runs 8, 34, 137.
constexpr std::uint16_t keyOfLowerCase(const char *name)
{
    ColorNameKey key;
    while (*name)
        key.add(*name++);
    return key.value();
}

// Keys sorted at compile time for the binary search.
constexpr std::array<KeyEntry, kColorCount> kSortedKeys = [] {
    std::array<KeyEntry, kColorCount> entries{};
    for (unsigned i = 0; i < kColorCount; ++i)
        entries[i] = {keyOfLowerCase(kColors[i].name), static_cast<std::uint8_t>(i)};
    // Different words can share a key, because each letter loses its lowest bit: rfc gives 137
    // just as red does. The sort leaves the order of equal keys open, which is fine because the
    // lookup tries the whole run.
    std::sort(entries.begin(), entries.end(), [](const KeyEntry &a, const KeyEntry &b) { return a.key < b.key; });
    return entries;
}();

// lowerCaseName needs no terminator, as at most length letters of it are read. If it is longer
// than the table name, the comparison fails at the table name's terminating zero, before anything
// behind that is read.
bool sameName(const char *tableName, const char *lowerCaseName, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        if (tableName[i] != lowerCaseName[i])
            return false;
    }
    // Rejects a mere prefix: dark agrees with darkblue in all four letters, but tableName[4] is b.
    return tableName[length] == 0;
}

} // namespace

// The key has to come from ColorNameKey over the same letters, or the search lands on the wrong
// run of entries. rgb is written only on success.
bool lookupColorName(const char *lowerCaseName, unsigned length, std::uint16_t key, std::uint32_t &rgb)
{
    // Yields the first entry whose key is not below the wanted one. That may be the end or an
    // entry with a greater key, and then the loop does not run.
    const KeyEntry *first = std::lower_bound(kSortedKeys.begin(), kSortedKeys.end(), key,
                                             [](const KeyEntry &e, std::uint16_t k) { return e.key < k; });
    // A key alone could turn an ordinary word into a colour: the name must match too.
    for (const KeyEntry *e = first; e != kSortedKeys.end() && e->key == key; ++e) {
        if (sameName(kColors[e->index].name, lowerCaseName, length)) {
            rgb = kColors[e->index].rgb;
            return true;
        }
    }
    return false;
}

unsigned colorNameCount()
{
    return kColorCount;
}

// Counts in table order, so index 0 is aliceblue; null past the last row.
const char *colorNameAt(unsigned index)
{
    return index < kColorCount ? kColors[index].name : nullptr;
}

// Counts in key order, so one index generally means different colours here and in colorNameAt.
// Past the end the result is 0.
std::uint16_t colorNameKeyAt(unsigned index)
{
    return index < kColorCount ? kSortedKeys[index].key : 0;
}

} // namespace Oru::Private
