/*
 * Checks how text turns into a 32-bit ARGB value, using parseColorString directly and
 * String::toRgba32. A table of cases covers hexadecimal forms, colour names in mixed case and
 * malformed text. Separate tests cover words whose lookup keys collide, the order of the name
 * table and strings joined from two parts.
 */
#include "runtime/core/colornames.h"
#include "runtime/core/stringvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>

namespace {

using namespace Oru::Private;

struct ColorCase {
    const char *text;
    std::uint32_t argb;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColorCase. Failures then show the text.
void PrintTo(const ColorCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ParseColorTest : public ::testing::TestWithParam<ColorCase>
{
};

// Both entry points are held to the same expectation, so they cannot drift apart unnoticed.
TEST_P(ParseColorTest, Table)
{
    EXPECT_EQ(parseColorString(String(GetParam().text)).value, GetParam().argb) << GetParam().text;
    EXPECT_EQ(String(GetParam().text).toRgba32().value, GetParam().argb) << GetParam().text;
}

// Three digits are doubled, so #abc becomes AABBCC with alpha FF. Six digits also get alpha FF,
// while eight carry their own alpha in front. Other digit counts and unknown names give opaque
// black.
INSTANTIATE_TEST_SUITE_P(
    Colors, ParseColorTest,
    ::testing::Values(ColorCase{"#abc", 0xFFAABBCC}, ColorCase{"#ABC", 0xFFAABBCC}, ColorCase{"#12345678", 0x12345678},
                      ColorCase{"#1234", 0xFF000000}, ColorCase{"#a0b1c2", 0xFFA0B1C2}, ColorCase{"#", 0xFF000000},
                      ColorCase{"#123456789", 0xFF000000},
                      // Only hexadecimal digits count as digits.
                      ColorCase{"#ggg", 0xFF000000}, ColorCase{"#zzzzzz", 0xFF000000}, ColorCase{"#12 456", 0xFF000000},
                      ColorCase{"Red", 0xFFFF0000}, ColorCase{"red", 0xFFFF0000}, ColorCase{"RED", 0xFFFF0000},
                      ColorCase{"lightgoldenrodyellow", 0xFFFAFAD2}, ColorCase{"steelblue", 0xFF4682B4},
                      ColorCase{"unknowncolour", 0xFF000000}, ColorCase{"", 0x00000000},
                      ColorCase{"transparent", 0xFF000000}, ColorCase{"re d", 0xFF000000},
                      ColorCase{"lightgoldenrodyellowx", 0xFF000000}));

// Words that share a key with a colour name must not become that colour.
TEST(ParseColorTest, KeyCollisionIsNotAColour)
{
    // 'a' and 'b' (and 'c' and 'd', ...) give the same letter value, so
    // "rec" hashes like "red".
    ColorNameKey red, rec;
    for (char c : std::string("red"))
        red.add(c);
    for (char c : std::string("rec"))
        rec.add(c);
    // Must hold for the next check to mean anything: with different keys, "rec" would be rejected
    // without its letters being compared to "red".
    ASSERT_EQ(red.value(), rec.value());
    EXPECT_EQ(parseColorString(String("rec")).value, 0xFF000000u);
    EXPECT_EQ(parseColorString(String("pink")).value, 0xFFFFC0CBu);
    // 'o' and 'p' are such a pair as well, so "oink" has the key of "pink" and only the text tells
    // them apart.
    EXPECT_EQ(parseColorString(String("oink")).value, 0xFF000000u);
}

TEST(ColorNameTableTest, HundredFortySevenNamesWithUniqueSortedKeys)
{
    ASSERT_EQ(colorNameCount(), 147u);
    std::set<std::uint16_t> keys;
    for (unsigned i = 0; i < colorNameCount(); ++i) {
        keys.insert(colorNameKeyAt(i));
        if (i > 0) {
            // Strictly ascending keys are also unique; the set confirms that separately by its
            // size.
            EXPECT_LT(colorNameKeyAt(i - 1), colorNameKeyAt(i));
        }
        // 20 is the length of "lightgoldenrodyellow".
        EXPECT_LE(std::strlen(colorNameAt(i)), 20u);
    }
    EXPECT_EQ(keys.size(), 147u);
    for (unsigned i = 0; i < colorNameCount(); ++i)
        EXPECT_NE(parseColorString(String(colorNameAt(i))).value, 0u) << colorNameAt(i);
}

TEST(ParseColorTest, ConcatenatedText)
{
    // Neither part is a colour alone, so the parser has to see the joined text.
    EXPECT_EQ(parseColorString(String(String("#"), String("0000ff"))).value, 0xFF0000FFu);
    EXPECT_EQ(parseColorString(String(String("dark"), String("Orange"))).value, 0xFFFF8C00u);
}

} // namespace
