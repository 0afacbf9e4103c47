// Wrapping and eliding: one table of texts, widths, heights and modes to
// the glyphs that are drawn and where.
#include <gtest/gtest.h>

#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::String;

// Usable as a glyph number because MonospaceEngine maps a character to its own code point.
constexpr std::int32_t E = 0x2026; // the ellipsis

// Rows are filled by position, with wrap before elide, while layout() takes elide first and wrap
// last. Both are std::uint8_t, so swapping them would still compile.
struct Case {
    const char *name;
    const char *text;
    int width;
    int height;
    std::uint8_t wrap;
    std::uint8_t elide;
    std::vector<DrawnGlyph> glyphs; // the invisible leading spaces of wrapped lines are absent
};

// path is false because the engine hands out bitmaps unless its paths member is set.
DrawnGlyph g(std::int32_t glyph, int x, int y)
{
    return {glyph, x, y, false};
}

class WrapAndElide : public TextTest
{
};

// With 10 px per character, widths ending in 5 fall in the middle of one. "aa bb cc" at 55: "aa
// bb" ends at 50 and the next "cc" would end at 80, so the line breaks after the second word.
// Lines are 10 px apart, ascent 8 plus descent 2; the leading of 1 does not show in the expected
// baselines.
TEST_F(WrapAndElide, Table)
{
    // In the eliding rows the ellipsis takes 10 px first. "abcdefgh" at 55 leaves 45, room for
    // four letters. Mode 2 at 65 leaves 55, five letters, hence two on each side; at 25 it leaves
    // 15, one letter, and the ellipsis stands alone. A height of 25 holds two lines of 10 px and a
    // height of 15 holds one. There "aa bb" plus the ellipsis would need 60 of 55 px, so the last
    // b gives way.
    const Case cases[] = {
        {"mode 1 breaks at the last opportunity that fits",
         "aa bb cc",
         55,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g(' ', 20, 0), g('b', 30, 0), g('b', 40, 0), g('c', 0, 10), g('c', 10, 10)}},
        {"mode 1 keeps a long word whole",
         "abcdefgh",
         35,
         -1,
         1,
         3,
         {g('a', 0, 0), g('b', 10, 0), g('c', 20, 0), g('d', 30, 0), g('e', 40, 0), g('f', 50, 0), g('g', 60, 0),
          g('h', 70, 0)}},
        {"mode 3 falls back to the last grapheme that fits",
         "abcdefgh",
         35,
         -1,
         3,
         3,
         {g('a', 0, 0), g('b', 10, 0), g('c', 20, 0), g('d', 0, 10), g('e', 10, 10), g('f', 20, 10), g('g', 0, 20),
          g('h', 10, 20)}},
        {"mode 3 takes the first grapheme past the width when none fits",
         "abc",
         5,
         -1,
         3,
         3,
         {g('a', 0, 0), g('b', 0, 10), g('c', 0, 20)}},
        {"mode 2 breaks at graphemes; the space after the break is not drawn",
         "ab cd",
         25,
         -1,
         2,
         3,
         {g('a', 0, 0), g('b', 10, 0), g('c', 0, 10), g('d', 10, 10)}},
        {"an opportunity exactly at the width breaks there",
         "aa bb",
         20,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g('b', 0, 10), g('b', 10, 10)}},
        {"spaces after a break are consumed",
         "aa    bb",
         25,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g('b', 0, 10), g('b', 10, 10)}},
        {"width 0 turns wrapping off",
         "aa bb",
         0,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g(' ', 20, 0), g('b', 30, 0), g('b', 40, 0)}},
        {"width -1 turns wrapping off",
         "aa bb",
         -1,
         -1,
         3,
         3,
         {g('a', 0, 0), g('a', 10, 0), g(' ', 20, 0), g('b', 30, 0), g('b', 40, 0)}},
        {"no break before the paragraph's own line break after spaces",
         "aaa  \nb",
         25,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g('a', 20, 0), g(' ', 30, 0), g(' ', 40, 0), g('b', 0, 10)}},
        {"no break after the paragraph's last glyph",
         "aaa",
         25,
         -1,
         1,
         3,
         {g('a', 0, 0), g('a', 10, 0), g('a', 20, 0)}},
        {"elide mode 1 keeps the clusters that fit beside the ellipsis",
         "abcdefgh",
         55,
         -1,
         0,
         1,
         {g('a', 0, 0), g('b', 10, 0), g('c', 20, 0), g('d', 30, 0), g(E, 40, 0)}},
        {"elide mode 0 keeps the end",
         "abcdefgh",
         55,
         -1,
         0,
         0,
         {g(E, 0, 0), g('e', 10, 0), g('f', 20, 0), g('g', 30, 0), g('h', 40, 0)}},
        {"elide mode 2 keeps as many clusters on each side",
         "abcdefghij",
         65,
         -1,
         0,
         2,
         {g('a', 0, 0), g('b', 10, 0), g(E, 20, 0), g('i', 30, 0), g('j', 40, 0)}},
        {"elide mode 2 with under two clusters to keep draws the ellipsis alone",
         "abcdefghij",
         25,
         -1,
         0,
         2,
         {g(E, 0, 0)}},
        {"a line that fits is not elided", "abc", 30, -1, 0, 1, {g('a', 0, 0), g('b', 10, 0), g('c', 20, 0)}},
        {"an ellipsis wider than the width lays out nothing", "abc", 9, -1, 0, 1, {}},
        {"elide mode 1 with height 0 lays out nothing", "abc", 100, 0, 0, 1, {}},
        {"multi-line mode 1 ends the last line that fits",
         "aa\nbb\ncc",
         100,
         25,
         0,
         1,
         {g('a', 0, 0), g('a', 10, 0), g('b', 0, 10), g('b', 10, 10), g(E, 20, 10)}},
        {"multi-line mode 1 with wrapping",
         "aa bb cc dd",
         55,
         15,
         1,
         1,
         {g('a', 0, 0), g('a', 10, 0), g(' ', 20, 0), g('b', 30, 0), g(E, 40, 0)}},
        {"multi-line mode 0 is not elided",
         "aaaaaa\nbb",
         30,
         5,
         0,
         0,
         {g('a', 0, 0), g('a', 10, 0), g('a', 20, 0), g('a', 30, 0), g('a', 40, 0), g('a', 50, 0), g('b', 0, 10),
          g('b', 10, 10)}},
        {"multi-line mode 1 without a height is not elided",
         "aaaaaa\nbb",
         30,
         -1,
         0,
         1,
         {g('a', 0, 0), g('a', 10, 0), g('a', 20, 0), g('a', 30, 0), g('a', 40, 0), g('a', 50, 0), g('b', 0, 10),
          g('b', 10, 10)}},
    };
    for (const Case &c : cases) {
        // Names the table row in a failure message, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        // Comparing whole vectors also checks the order of drawing and that no extra glyph
        // appears.
        EXPECT_EQ(layout(String(c.text), c.elide, c.width, c.height, c.wrap), c.glyphs);
    }
}

TEST_F(WrapAndElide, RightToLeftLineInModeOneIsElidedAtItsStart)
{
    // Must live until layout() returns; TearDown puts the default shaper back afterwards.
    RightToLeftShaper shaper;
    Private::installTextShaper(&shaper);
    // Alef to het: eight letters, 80 px.
    const String text("\xD7\x90\xD7\x91\xD7\x92\xD7\x93\xD7\x94\xD7\x95\xD7\x96\xD7\x97");
    // The ellipsis and four letters take 50 of the 55 px. The letters kept are the last four of
    // the text, U+05D4 to U+05D7, and the ellipsis stands before them. They appear in text order
    // from left to right because this shaper does no reordering.
    EXPECT_EQ(layout(text, 1, 55), (std::vector<DrawnGlyph>{g(E, 0, 0), g(0x5D4, 10, 0), g(0x5D5, 20, 0),
                                                            g(0x5D6, 30, 0), g(0x5D7, 40, 0)}));
}

TEST_F(WrapAndElide, EnglishBreaksOnlyAtSpacesWithTheRealUnicodeProperties)
{
    // Apostrophes and punctuation inside and after words are no break
    // opportunities; every break falls on a space, which is not drawn.
    const String text("the quick brown fox's jump, over lazy dogs");
    // 120 px hold twelve characters: "the quick" takes nine, and adding " brown" would make
    // fifteen. "brown fox's" takes eleven, so the apostrophe lies well inside the line.
    const std::vector<DrawnGlyph> drawn = layout(text, 3, 120, -1, 1);
    std::string lines;
    int y = 0;
    for (const DrawnGlyph &d : drawn) {
        // A change of baseline marks a new line. Starting y at 0, the first baseline, keeps a bar
        // from being put in front of the first line.
        if (d.y != y) {
            lines += '|';
            y = d.y;
        }
        // The cast loses nothing, as the text is ASCII and glyph numbers are code points.
        lines += char(d.glyph);
    }
    EXPECT_EQ(lines, "the quick|brown fox's|jump, over|lazy dogs");
}

TEST_F(WrapAndElide, GraphemeWrapNeverSplitsACombiningMark)
{
    // "e" and U+0301 form one cluster; width for two characters.
    const String text("ae\xCC\x81xyz");
    // At 25 px, a, e and the mark would need 30, so the break falls after a. The cluster then
    // takes 20 px, and x would again make 30. Next, x and y fill a line and z is left over.
    const std::vector<DrawnGlyph> drawn = layout(text, 3, 25, -1, 2);
    // Only glyph and baseline are compared; the x positions are left out.
    std::vector<std::pair<std::int32_t, int>> lines;
    for (const DrawnGlyph &d : drawn)
        lines.push_back({d.glyph, d.y});
    // The mark has an advance of its own here, so "a e U+0301" is too wide:
    // the cluster moves to the next line whole.
    EXPECT_EQ(lines, (std::vector<std::pair<std::int32_t, int>>{
                         {'a', 0}, {'e', 10}, {0x301, 10}, {'x', 20}, {'y', 20}, {'z', 30}}));
}

} // namespace
} // namespace Oru::Testing
