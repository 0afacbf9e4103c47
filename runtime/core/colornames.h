// Lookup of the SVG 1.1 colour keywords.
#pragma once

#include <cstdint>

namespace Oru::Private {

// The 16-bit key of a colour name, fed one lower-case letter at a time.
class ColorNameKey
{
public:
    constexpr void add(char lowerCaseLetter)
    {
        m_hash = (m_hash << 2) ^ (static_cast<std::uint32_t>(lowerCaseLetter - 'a') >> 1);
    }
    constexpr std::uint16_t value() const { return static_cast<std::uint16_t>((m_hash ^ (m_hash >> 16)) & 0xFFFFu); }

private:
    std::uint32_t m_hash = 0;
};

// True with the colour's 0xRRGGBB in rgb when the name (lower case, length
// letters, with its key) is a colour keyword.
bool lookupColorName(const char *lowerCaseName, unsigned length, std::uint16_t key, std::uint32_t &rgb);

// The table, for checks: names in alphabetical order, keys in search order.
unsigned colorNameCount();
const char *colorNameAt(unsigned index);
std::uint16_t colorNameKeyAt(unsigned index);

} // namespace Oru::Private
