// The text shaper over the kit stand-in's shaper (HarfBuzz and ICU) with
// DejaVu Sans and a Thai font: which paragraphs are shaped, joining,
// reordering per line, hidden characters, mark positions, the font
// callbacks and the shaper's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/text/embertextshaper.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/shapercharattributebuffer.h"
#include "runtime/text/shaperfontcallbacks.h"
#include "runtime/text/textlayout.h"
#include "runtime/text/textmetrics.h"
#include "runtime/text/textstatics.h"
#include "standins/fontkit/msunicode.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/text/embertestsupport.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::EmberTextShaper;
using Private::GlyphInfo;
using Private::ParagraphInfo;
using Private::String;

// Each character goes through uint8_t first, so a negative char cannot spread sign bits over its
// neighbours. Tag('k', 'e', 'r', 'x') gives 0x6B657278, the value readBig32 returns for those four
// bytes in a font.
constexpr std::uint32_t Tag(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}

// There is no range check here: the caller must know that at + 3 lies inside f. The cast before
// the first shift keeps a byte of 0x80 or more from overflowing int.
std::uint32_t readBig32(const std::vector<std::uint8_t> &f, std::size_t at)
{
    return std::uint32_t(f[at]) << 24 | std::uint32_t(f[at + 1]) << 16 | std::uint32_t(f[at + 2]) << 8 | f[at + 3];
}

// The inverse of readBig32, in place: the shifts run 24, 16, 8, 0, so the vector keeps its size
// and no other table in the font moves.
void writeBig32(std::vector<std::uint8_t> &f, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The directory entry of tag, or 0.
std::size_t entryOf(const std::vector<std::uint8_t> &font, std::uint32_t tag)
{
    // The table count is a 16-bit number at byte 4. The entries start at byte 12 and take 16 bytes
    // each: tag at +0, checksum at +4, offset at +8 and length at +12. The tests below add 8 or 12
    // to the result to reach the last two.
    const unsigned tables = unsigned(font[4]) << 8 | font[5];
    // The search is linear and stops at the first match. It must not rely on tag order, because
    // the tests rename entries where they stand.
    for (unsigned i = 0; i < tables; ++i)
        if (readBig32(font, 12 + 16 * i) == tag)
            return 12 + 16 * i;
    // No entry can start at 0, since the first is at 12, so 0 can stand for a missing table.
    return 0;
}

// DejaVu Sans whose unused 'FFTM' entry is called 'kerx': the adapter then
// takes positions from the kit (HarfBuzz still positions with GPOS).
std::vector<std::uint8_t> dejaVuWithKerx()
{
    std::vector<std::uint8_t> font = readFontFile(kDejaVu + "DejaVuSans.ttf");
    // Only the tag is renamed. Offset and length stay, so the table called 'kerx' still holds the
    // bytes of 'FFTM'; what counts for the tests is that a table of that name is listed.
    const std::size_t e = entryOf(font, Tag('F', 'F', 'T', 'M'));
    EXPECT_NE(e, 0u);
    writeBig32(font, e, Tag('k', 'e', 'r', 'x'));
    return font;
}

// Encodes by hand, so that a test can name characters by code point whatever the encoding of the
// source. U+0628 takes the two-byte branch: 0x628 >> 6 is 0x18, giving 0xD8, and 0x628 & 0x3F is
// 0x28, giving 0xA8. Surrogates and values above 0x10FFFF are not checked for.
String utf32(const std::u32string &s)
{
    std::string utf8;
    for (char32_t c : s) {
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            // Four bytes for characters beyond the basic plane: U+1F600 becomes F0 9F 98 80.
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    // The length passed is the number of UTF-8 bytes, not of characters.
    return String::fromOwnedCopy(utf8.c_str(), unsigned(utf8.size()));
}

// A position in whole pixels as the draw callback got it. It belongs to the glyph's ink, not to
// the pen; pens() takes the ink offset off again.
struct Drawn {
    int x;
    int y;
};

// The draw callback that layout() hands to doTextLayout. userData must be the vector of Drawn
// passed along with it; each call appends one entry, so the vector keeps the drawing order. Image,
// path and colour are ignored.
void record(void *userData, PlatformInterface::Point position, const Private::AlphaMap *,
            const PlatformInterface::PathData *, PlatformInterface::Rgba32)
{
    static_cast<std::vector<Drawn> *>(userData)->push_back({position.x, position.y});
}

// All tests work on the one shaper that textShaper() returns, and its slots hold the paragraph
// shaped last. A test therefore has to read shapedSlots() or glyphInfo() before it shapes another
// text.
class TextShaping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        // In this style a death test's child process starts the binary anew and runs the test up
        // to the deadly statement, SetUp included, instead of going on from a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Puts the shaping versions of the text statics in force; TearDown goes back to the plain
        // ones with constructTextStatics.
        Private::installShaperTextStatics();
        // Without kit objects left from an earlier test, the first shaped paragraph has to set the
        // shaper up again. InitialisationFailures needs that to see its errors.
        shaper()->releaseKitObjects();
    }
    void TearDown() override
    {
        shaper()->releaseKitObjects();
        Private::constructTextStatics();
        // Also covers a test that ended while the heap was still set to fail.
        setHeapFailing(false);
    }

    static EmberTextShaper *shaper() { return Private::textShaper(); }
    const std::string &console() { return TestPlatform::instance().console(); }

    // Measures, then lays out with the measured flags, as the Text item does;
    // the pen positions of the drawn glyphs in drawing order.
    std::vector<Drawn> layout(const Private::FontEngine &engine, const String &text, int width = -1,
                              std::uint8_t wrap = 0)
    {
        // Engine, text, width and wrap mode must be the same for measuring and for layout, or the
        // flags taken from the measurement would describe other lines. The default width of -1
        // with wrap mode 0 is what the tests use for text that must not wrap.
        Private::MetricsParams params;
        params.text = &text;
        params.engine = &engine;
        params.width = width;
        params.wrapMode = wrap;
        const Private::TextMetrics m = Private::measureText(params);
        Private::TextLayoutItem item;
        item.engine = &engine;
        item.text = &text;
        item.wrapMode = wrap;
        item.width = width;
        // The layout is told the direction of the first paragraph and whether there are several
        // lines, so both results have to be copied into the item before doTextLayout runs.
        if (m.firstParagraphRightToLeft)
            item.extraFlags |= Private::TextLayoutItem::FirstParagraphRightToLeft;
        if (m.lineBreaks > 0)
            item.extraFlags |= Private::TextLayoutItem::MultiLine;
        // The measured width is in 64ths of a pixel, and adding 32 rounds it to the nearest pixel:
        // 1000 is 15.625 pixels and gives 1032 >> 6 = 16.
        item.contentWidth = (m.width + 32) >> 6;
        std::vector<Drawn> drawn;
        Private::doTextLayout(item, PlatformInterface::Point(0, 0), PlatformInterface::Rgba32(0xFF000000), &record,
                              nullptr, nullptr, nullptr, &drawn);
        return drawn;
    }

    // The first paragraph of text as the layout's primary iterator sees it.
    ParagraphInfo firstParagraph(const Private::FontEngine &engine, const String &text)
    {
        // The iterator fills p through the pointer when hasNext() is called, so the call matters
        // although its result is dropped. The shaper's slots are left in logical order, while
        // layout() leaves them in visual order.
        ParagraphInfo p;
        Private::GlyphIterator it(&text, &engine, Private::textCharAttributes(), &p);
        it.hasNext();
        return p;
    }

    // Returns a copy, so the result stays as it is when the next paragraph overwrites the shaper's
    // slots.
    std::vector<MsShaperSlot> shapedSlots() const
    {
        return std::vector<MsShaperSlot>(shaper()->slots(), shaper()->slots() + shaper()->slotsUsed());
    }
};

TEST_F(TextShaping, OnlyParagraphsThatNeedShapingReachTheShaper)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    const struct {
        std::u32string text;
        bool shaped;
    } cases[] = {
        {U"Plain Latin text, digits 123 and punctuation!", false},
        {U"e\u0301", true},                        // a combining mark
        {U"\u0645\u0631\u062D\u0628\u0627", true}, // Arabic
        {U"\u05E9\u05DC\u05D5\u05DD", true},       // Hebrew
        {U"\U0001F600 beyond the basic plane", false},
        {U"\U0001E900\U0001E901 right to left beyond the basic plane", false},
    };
    // The kit's own data says that U+1E900 needs shaping. The false in the last case above is
    // therefore a decision of the adapter and not a gap in the kit's tables.
    EXPECT_TRUE(MsShaper_charProperties(0x1E900) & MS_PROPERTY_NEEDS_SHAPING);
    for (const auto &c : cases) {
        const String text = utf32(c.text);
        // The counter runs on over all calls, so only the difference around layout() tells whether
        // this text was shaped. firstParagraph() must come after that comparison, as it shapes
        // too.
        const std::uint32_t before = MsShaper_calls("MsShaper_shape");
        layout(engine, text);
        EXPECT_EQ(MsShaper_calls("MsShaper_shape") != before, c.shaped) << int(&c - cases);
        EXPECT_EQ(firstParagraph(engine, text).shaped != 0, c.shaped) << int(&c - cases);
    }
}

// Asks FreeType directly, so the expected ids do not depend on the engine under test. A character
// the font does not map gives 0.
std::uint16_t nominalGlyph(const FreeTypeFace &face, std::uint32_t c)
{
    return std::uint16_t(FT_Get_Char_Index(face.face, c));
}

// Keeps the order of the slots and leaves in those without a glyph, so an index here is also a
// slot index.
std::vector<std::uint16_t> glyphIds(const std::vector<MsShaperSlot> &slots)
{
    std::vector<std::uint16_t> ids;
    for (const MsShaperSlot &s : slots)
        ids.push_back(s.glyph);
    return ids;
}

// Beh and teh join into initial, medial and final forms, which DejaVu Sans
// also maps from their presentation-form characters.
TEST_F(TextShaping, ArabicLettersJoinAndTheParagraphRunsRightToLeft)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    FreeTypeFace face(kDejaVu + "DejaVuSans.ttf", 14);
    // Three joined letters, a space and a single one. The expected glyphs are thus initial U+FE91,
    // medial U+FE92, final U+FE90, the space, and the plain letter, since the space stops the
    // joining.
    const String text = utf32(U"\u0628\u0628\u0628 \u0628");
    const ParagraphInfo p = firstParagraph(engine, text);
    EXPECT_TRUE(p.shaped);
    EXPECT_TRUE(p.isRightToLeft());
    EXPECT_TRUE(p.needsReordering);
    EXPECT_EQ(p.glyphCount, 5);
    const std::vector<std::uint16_t> expected{nominalGlyph(face, 0xFE91), nominalGlyph(face, 0xFE92),
                                              nominalGlyph(face, 0xFE90), nominalGlyph(face, ' '),
                                              nominalGlyph(face, 0x0628)};
    EXPECT_EQ(glyphIds(shapedSlots()), expected) << "logical order before reordering";
    // If the font drew the initial and the isolated form with one glyph, the comparison above
    // would prove little about joining.
    EXPECT_NE(expected[0], expected[4]);

    // Laid out, the slots are in visual order and drawn left to right.
    const std::vector<Drawn> drawn = layout(engine, text);
    // The whole line runs right to left, so its visual order is simply the expected list
    // backwards.
    std::vector<std::uint16_t> visual(expected.rbegin(), expected.rend());
    EXPECT_EQ(glyphIds(shapedSlots()), visual);
    // Four letters must be drawn; the check does not depend on whether the space is. It also keeps
    // the loop below from passing on an empty list.
    ASSERT_GE(drawn.size(), 4u);
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GT(drawn[i].x, drawn[i - 1].x) << i;
    for (const MsShaperSlot &s : shapedSlots())
        EXPECT_TRUE(s.flags & MS_SLOT_REVERSED);
}

// Each wrapped line is reordered on its own: the first word stays on the
// first line, reversed in itself.
TEST_F(TextShaping, WrappedLinesAreReorderedOneByOne)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    const String text = utf32(U"\u0628\u062A\u062B\u062C \u0633\u0634\u0635\u0636");
    const std::vector<Drawn> oneLine = layout(engine, text);
    ASSERT_EQ(oneLine.size(), 9u) << "eight letters and the space";
    // The last glyph's left edge plus 10 pixels estimates the line's width, and six tenths of it
    // hold one four-letter word but not both. With the last glyph at 90 this gives 100 * 6 / 10 =
    // 60.
    const int width = (oneLine.back().x + 10) * 6 / 10;

    const std::vector<Drawn> drawn = layout(engine, text, width, 1);
    std::u32string characters;
    // A slot's character moves with its glyph when the line is reordered, so these characters
    // spell out the visual order.
    for (const MsShaperSlot &s : shapedSlots())
        characters += char32_t(s.character);
    // The letters of each word are reversed, but the first word still comes first. Reordering the
    // paragraph as a whole before wrapping would have put the second word in front.
    EXPECT_EQ(characters, U"\u062C\u062B\u062A\u0628 \u0636\u0635\u0634\u0633");
    ASSERT_EQ(drawn.size(), 8u) << "the space at the wrap is not drawn";
    for (std::size_t i = 0; i < 8; ++i) {
        // Map tops differ by a few pixels within a line; lines are 16 apart.
        EXPECT_EQ(drawn[i].y > drawn[0].y + 8, i >= 4) << "glyph " << i << " on the second line";
        // Glyphs 0 and 4 start a line, and the pen goes back there, so x only has to grow for the
        // other glyphs.
        if (i % 4 != 0) {
            EXPECT_GT(drawn[i].x, drawn[i - 1].x) << i;
        }
    }
}

// Soft hyphens, tabs, variation selectors, format characters and the line
// break get no glyph; Arabic number signs keep theirs when the font has one.
TEST_F(TextShaping, InvisibleCharactersGetNoVisibleGlyph)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    FreeTypeFace face(kDejaVu + "DejaVuSans.ttf", 14);
    // For the two Arabic number signs the expectation comes from the font itself: they count as
    // hidden only if FreeType finds no glyph for them.
    const struct {
        char32_t c;
        bool hidden;
    } cases[] = {
        {0x00AD, true},
        {0xFE0F, true},
        {0x0009, true},
        {0x200D, true},
        {0x2028, true},
        {0x180B, true},
        {0x200F, true},
        {0xE0100, true},
        {0x0061, false},
        {0x0600, nominalGlyph(face, 0x0600) == 0},
        {0x06DD, nominalGlyph(face, 0x06DD) == 0},
    };
    for (const auto &c : cases) {
        // The combining accent forces the paragraph through the shaper. Plain letters around, say,
        // a tab could bypass it, and there would be no slots to look at.
        const String text = utf32(std::u32string(U"xe\u0301") + c.c + U"y\n");
        const ParagraphInfo p = firstParagraph(engine, text);
        ASSERT_TRUE(p.shaped);
        const std::vector<MsShaperSlot> slots = shapedSlots();
        // The slot is found by its character, so the test does not depend on how many slots come
        // before it.
        auto it = std::find_if(slots.begin(), slots.end(), [&](const MsShaperSlot &s) { return s.character == c.c; });
        ASSERT_NE(it, slots.end()) << std::hex << std::uint32_t(c.c);
        const int index = int(it - slots.begin());
        EXPECT_EQ(it->glyph == MS_SHAPER_NO_GLYPH, c.hidden) << std::hex << std::uint32_t(c.c);
        // Visibility is checked twice, in the kit's slot and in the glyph information the adapter
        // makes from it, and the two must agree.
        EXPECT_EQ(!shaper()->glyphInfo(index).has(GlyphInfo::Visible), c.hidden) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(slots.back().character, U'\n');
        EXPECT_EQ(slots.back().glyph, MS_SHAPER_NO_GLYPH);
        // The newline is part of the paragraph and takes its last slot: no glyph to draw, but
        // marked as a line break.
        EXPECT_TRUE(shaper()->glyphInfo(p.glyphCount - 1).has(GlyphInfo::LineBreak));
    }
}

// Pen positions of drawn glyphs: the callback's position less the ink offset.
std::vector<Drawn> pens(const Private::FontEngine &engine, const std::vector<Drawn> &drawn,
                        const std::vector<MsShaperSlot> &slots)
{
    // Pairs drawn glyphs with slots. A slot without a glyph was not drawn and must not use up an
    // entry of drawn, or all later pairs would be off by one.
    std::vector<Drawn> out;
    std::size_t next = 0;
    for (const MsShaperSlot &s : slots) {
        // If drawn runs out early, the result is shorter than the slots.
        if (s.glyph == MS_SHAPER_NO_GLYPH || next >= drawn.size())
            continue;
        // The glyph id has the component font in its high 16 bits: component 1 and glyph 5 make
        // 0x10005. The box comes back in 64ths of a pixel, hence the divisions by 64 below.
        const Private::glyph_metrics_t m = engine.boundingBox(std::int32_t(s.componentFont) << 16 | s.glyph);
        // Ink above the baseline has a negative m.y, so subtracting it moves down to the baseline:
        // a glyph drawn at y 3 with m.y of -640 has its pen at 3 + 10 = 13.
        out.push_back({drawn[next].x - m.x / 64, drawn[next].y - m.y / 64});
        ++next;
    }
    return out;
}

// With positions from the kit, a mark sits at its base's position plus its
// own offsets, however far kerning moved the base; right to left too, where
// reordering puts the mark before its base.
TEST_F(TextShaping, MarksSitOnTheirBaseWhateverTheKerning)
{
    EmberFixture font(dejaVuWithKerx());
    const auto engine = font.engine(20, 8);
    for (const std::u32string &t : {std::u32string(U"V\u0301"), std::u32string(U"AV\u0301"), std::u32string(U"x\u0301"),
                                    std::u32string(U"\u0628\u064E")}) {
        const String text = utf32(t);
        const std::vector<Drawn> drawn = layout(engine, text);
        // Without this the adapter would not be using the kit's offsets, and the comparisons below
        // would test something else.
        ASSERT_TRUE(shaper()->positionsNeeded());
        const std::vector<MsShaperSlot> slots = shapedSlots();
        const std::vector<Drawn> pen = pens(engine, drawn, slots);
        // Every slot must have been drawn, because from here on one index serves both pen and
        // slots.
        ASSERT_EQ(pen.size(), slots.size());
        int marks = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!(slots[i].flags & MS_SLOT_ATTACHED_MARK))
                continue;
            ++marks;
            // The attachment is a signed distance in slots: -1 at slot 1 leads to slot 0, and for
            // the Arabic pair, where the mark comes first, it has to be 1. A distance reaching
            // before slot 0 wraps to a huge number, which the next check catches.
            const std::size_t base = i + std::size_t(std::ptrdiff_t(slots[i].attachment));
            ASSERT_LT(base, slots.size());
            EXPECT_EQ(pen[i].x, pen[base].x + slots[i].xOffset) << int(t.size()) << " at " << i;
            // The kit's y offsets count upwards and the drawing's y downwards, hence the minus
            // sign, while x is added.
            EXPECT_EQ(pen[i].y, pen[base].y - slots[i].yOffset) << int(t.size()) << " at " << i;
            // With an offset of 0 the x check would also pass for a mark put at its base without
            // any offset.
            EXPECT_NE(slots[i].xOffset, 0);
        }
        // Each text has exactly one mark. A count of 0 would mean that the loop compared nothing.
        EXPECT_EQ(marks, 1);
    }
    // Kerning moves the base: V after A starts before A's advance.
    const String kerned = utf32(U"AV\u0301");
    const std::vector<Drawn> pen = pens(engine, layout(engine, kerned), shapedSlots());
    EXPECT_LT(pen[1].x, engine.advanceForGlyph(engine.glyphIndex('A')) / 64);
}

// A Thai syllable is one cluster: the vowel and tone mark attach to the
// consonant and no grapheme boundary falls inside it; the line breaks
// between words from the dictionary.
TEST_F(TextShaping, ThaiClustersStayTogether)
{
    EmberFixture font(readFontFile("/usr/share/fonts/truetype/tlwg/Loma.ttf"));
    const auto engine = font.engine(20, 8);
    FreeTypeFace face("/usr/share/fonts/truetype/tlwg/Loma.ttf", 20);
    // "ko kai" with sara i and mai ek, then the word "khrap".
    const String text = utf32(U"\u0E01\u0E34\u0E48\u0E04\u0E23\u0E31\u0E1A");
    const ParagraphInfo p = firstParagraph(engine, text);
    ASSERT_TRUE(p.shaped);
    EXPECT_FALSE(p.isRightToLeft());
    const std::vector<MsShaperSlot> slots = shapedSlots();
    ASSERT_GE(slots.size(), 7u);
    EXPECT_EQ(slots[0].glyph, nominalGlyph(face, 0x0E01));
    // A slot's boundary flag speaks of the place after it. Slots 0 and 1 are followed by marks of
    // the same cluster and must not have it; slot 2 holds the last mark and ends both cluster and
    // word.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(slots[std::size_t(i)].flags & MS_SLOT_GRAPHEME_BOUNDARY) << "inside the cluster at " << i;
    EXPECT_TRUE(slots[2].flags & MS_SLOT_GRAPHEME_BOUNDARY);
    EXPECT_TRUE(slots[2].flags & MS_SLOT_BREAK_OPPORTUNITY) << "between the two words";
    EXPECT_FALSE(slots[0].flags & MS_SLOT_BREAK_OPPORTUNITY);
    // Laid out, the marks are drawn above their consonant's box.
    const std::vector<Drawn> drawn = layout(engine, text);
    ASSERT_GE(drawn.size(), 3u);
    // The bare slot glyph will do as an id here, since the font is a single one and its component
    // is 0.
    const Private::glyph_metrics_t base = engine.boundingBox(slots[0].glyph);
    // Each mark's left edge must lie within the consonant's width, with 2 pixels of slack on the
    // left. A smaller y is higher up.
    for (int i = 1; i < 3; ++i) {
        EXPECT_GE(drawn[std::size_t(i)].x, drawn[0].x - 2) << i;
        EXPECT_LE(drawn[std::size_t(i)].x, drawn[0].x + base.width / 64) << i;
        EXPECT_LT(drawn[std::size_t(i)].y, drawn[0].y) << "above the consonant, " << i;
    }
}

// Latin text in the shaping build goes around the shaper and is laid out
// exactly as in the plain build, wrapping included.
TEST_F(TextShaping, UnshapedTextLaysOutAsWithoutTheShaper)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    const String text("Words that wrap at spaces, over\nseveral lines of text.");
    const std::vector<Drawn> shaping = layout(engine, text, 90, 1);
    // From here on the plain statics are in force. Engine, text, width and wrap mode stay the
    // same, so a difference in the result comes from the statics alone.
    Private::constructTextStatics();
    const std::vector<Drawn> plain = layout(engine, text, 90, 1);
    ASSERT_EQ(shaping.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(shaping[i].x, plain[i].x) << i;
        EXPECT_EQ(shaping[i].y, plain[i].y) << i;
    }
    // Lines are 16 pixels apart at this size: three steps make 48 and pass, two make 32 and fail.
    EXPECT_GT(plain.back().y, plain.front().y + 40) << "at least four lines";
}

// Glyphs of component fonts carry their component in the high bits.
TEST_F(TextShaping, ComponentFontsOfAFontMap)
{
    EmberFixture font(
        packFontMap({{"Mixed", {kDejaVu + "DejaVuSans.ttf", "/usr/share/fonts/truetype/tlwg/Loma.ttf"}}}));
    // The order of the files in the font map gives the component numbers: DejaVu Sans is 0 and
    // Loma 1.
    const auto engine = font.engine(20, 8);
    const String text = utf32(U"a\u0E01\u0E34");
    const ParagraphInfo p = firstParagraph(engine, text);
    ASSERT_TRUE(p.shaped);
    const std::vector<MsShaperSlot> slots = shapedSlots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(shaper()->glyphInfo(0).glyph >> 16, 0);
    EXPECT_EQ(shaper()->glyphInfo(1).glyph >> 16, 1);
    // The engine's own lookup must give the same combined id, component bits included, so that
    // shaped and unshaped text name a glyph alike.
    EXPECT_EQ(shaper()->glyphInfo(1).glyph, engine.glyphIndex(0x0E01));
    EXPECT_EQ(shaper()->glyphInfo(1).ucs4, 0x0E01u);
}

TEST_F(TextShaping, CallbackStatusesAndLogs)
{
    EmberFixture dejaVu(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    EmberFixture noFont(std::vector<std::uint8_t>{});
    EmberFixture fontMap(packFontMap({{"Sans", {kDejaVu + "DejaVuSans.ttf"}}}));
    // A context pairs a font state with the shaper; the kit hands it back to the callbacks as an
    // untyped pointer. The three contexts cover a single font, no font data and a font map.
    Private::ShaperCallbackContext withFont{&dejaVu.state, shaper()};
    Private::ShaperCallbackContext withoutFont{&noFont.state, shaper()};
    Private::ShaperCallbackContext withMap{&fontMap.state, shaper()};
    // The callbacks work on the font state and know no engine, so face and size have to be set in
    // the state first. The scaling checks below rely on the 14 pixels set here.
    dejaVu.engine(14, 8).updateStateImpl();
    fontMap.engine(14, 8).updateStateImpl();

    // ErrorTexts below names the statuses: 2 for a null argument, 301 for a failed mapping, 302
    // for an invalid character. Character 0 is accepted, as is one missing from the font, which
    // maps to glyph 0 of component 0.
    const struct {
        void *context;
        std::int32_t ch;
        std::int32_t status;
        std::uint16_t glyph;
        std::int16_t component;
    } maps[] = {
        {nullptr, 'a', 2, 0, -1},
        {&withFont, -1, 302, 0, -1},
        {&withFont, 0, 0, 0xFFFE, -1},
        {&withoutFont, 'a', 301, 0, -1},
        {&withFont, 'a', 0, std::uint16_t(dejaVu.engine(14, 8).glyphIndex('a')), 0},
        {&withFont, 0x10FFFD, 0, 0, 0}, // not in the font: glyph 0
    };
    for (const auto &m : maps) {
        // 77 is in none of the expected rows, so finding it after the call would show that an
        // output was left unwritten, also on the error paths.
        std::uint16_t glyph = 77;
        std::int16_t component = 77;
        EXPECT_EQ(Private::oru_mapChar(m.context, m.ch, &glyph, &component), m.status) << m.ch;
        EXPECT_EQ(glyph, m.glyph) << m.ch;
        EXPECT_EQ(component, m.component) << m.ch;
    }

    // The console collects all output, so it has to be emptied before a comparison with the whole
    // text.
    TestPlatform::instance().clearConsole();
    EXPECT_EQ(Private::oru_getBoolMetric(nullptr, 0), 0);
    EXPECT_EQ(console(), "error: null data argument in oru_getBoolMetric\n");
    EXPECT_EQ(Private::oru_getBoolMetric(&withFont, 1), 0);
    TestPlatform::instance().clearConsole();
    EXPECT_EQ(Private::oru_getTable(nullptr, Tag('h', 'e', 'a', 'd'), nullptr), nullptr);
    EXPECT_EQ(console(), "error: null data argument in oru_getTable\n");
    EXPECT_EQ(Private::oru_getTable(&withoutFont, Tag('h', 'e', 'a', 'd'), nullptr), nullptr);
    // The length is an optional output: the other calls pass null for it and still get their
    // result.
    std::uint32_t length = 0;
    EXPECT_NE(Private::oru_getTable(&withFont, Tag('h', 'e', 'a', 'd'), &length), nullptr);
    EXPECT_EQ(length, 54u);
    // A font map works as well: the table is then looked up in the font inside it.
    EXPECT_NE(Private::oru_getTable(&withMap, Tag('G', 'S', 'U', 'B'), nullptr), nullptr);

    TestPlatform::instance().clearConsole();
    std::int32_t x = 5, y = 5;
    Private::oru_designUnits2Pixels(nullptr, 100, 100, &x, &y);
    EXPECT_EQ(console(), "error: null data argument in oru_designUnits2Pixels\n");
    // DejaVu Sans has 2048 units per em; at 14 px 2048 units are 14 px,
    // 1000 are 6.84 and -1000 are -6.84, rounded.
    const struct {
        // 73 units are 73 * 14 / 2048 = 0.499 pixels and round to 0, while 74 are 0.506 and round
        // to 1.
        std::int32_t units;
        std::int32_t pixels;
    } scaled[] = {{2048, 14}, {1000, 7}, {-1000, -7}, {73, 0}, {74, 1}, {0, 0}};
    for (const auto &c : scaled) {
        // The y value gets the same units with the sign turned, so each row checks that rounding
        // is symmetric around 0.
        Private::oru_designUnits2Pixels(&withFont, c.units, -c.units, &x, &y);
        EXPECT_EQ(x, c.pixels) << c.units;
        EXPECT_EQ(y, -c.pixels) << c.units;
    }
    Private::oru_designUnits2Pixels(&withoutFont, 2048, 2048, &x, &y);
    EXPECT_EQ(x, 0);

    TestPlatform::instance().clearConsole();
    EXPECT_EQ(Private::oru_getOutlinePoint(&withFont, 1, 1, &x, &y), 0);
    EXPECT_EQ(console(), "oru_getOutlinePoint not implemented\n");

    EXPECT_EQ(Private::oru_setComponentFont(nullptr, 0), 2);
    EXPECT_EQ(Private::oru_setComponentFont(&withFont, 3), 0) << "one font: nothing to select";
    // A font map does check the index: with one font in it only 0 is valid, and both 1 and -1 give
    // 303.
    EXPECT_EQ(Private::oru_setComponentFont(&withMap, 0), 0);
    EXPECT_EQ(Private::oru_setComponentFont(&withMap, 1), 303);
    EXPECT_EQ(Private::oru_setComponentFont(&withMap, -1), 303);

    // The table in the kit's order.
    EXPECT_EQ(Private::shaperfontFuncs.mapChar, &Private::oru_mapChar);
    EXPECT_EQ(Private::shaperfontFuncs.getBoolMetric, &Private::oru_getBoolMetric);
    EXPECT_EQ(Private::shaperfontFuncs.getTable, &Private::oru_getTable);
    EXPECT_EQ(Private::shaperfontFuncs.releaseTable, &Private::oru_releaseTable);
    EXPECT_EQ(Private::shaperfontFuncs.designUnits2Pixels, &Private::oru_designUnits2Pixels);
    EXPECT_EQ(Private::shaperfontFuncs.getOutlinePoint, &Private::oru_getOutlinePoint);
    EXPECT_EQ(Private::shaperfontFuncs.setComponentFont, &Private::oru_setComponentFont);
}

// A font whose directory was edited by hand: the first of two entries of a
// tag wins; offsets or lengths of all ones and entries past the data give
// nothing.
TEST_F(TextShaping, TablesComeFromTheDirectory)
{
    std::vector<std::uint8_t> bytes = readFontFile(kDejaVu + "DejaVuSans.ttf");
    const std::size_t fftm = entryOf(bytes, Tag('F', 'F', 'T', 'M'));
    const std::size_t gdef = entryOf(bytes, Tag('G', 'D', 'E', 'F'));
    const std::size_t gpos = entryOf(bytes, Tag('G', 'P', 'O', 'S'));
    const std::size_t gsub = entryOf(bytes, Tag('G', 'S', 'U', 'B'));
    ASSERT_TRUE(fftm && gdef && gpos && gsub);
    // Both entries are about to be called 'dupl'. The one nearer the start of the directory should
    // win, so the expected offset is the one of 'GDEF'.
    ASSERT_LT(gdef, gpos);
    const std::uint32_t firstOffset = readBig32(bytes, gdef + 8);
    writeBig32(bytes, gdef, Tag('d', 'u', 'p', 'l'));
    writeBig32(bytes, gpos, Tag('d', 'u', 'p', 'l'));
    writeBig32(bytes, gsub, Tag('o', 'n', 'e', 's'));
    writeBig32(bytes, gsub + 8, 0xFFFFFFFFu);
    writeBig32(bytes, fftm, Tag('l', 'o', 'n', 'g'));
    writeBig32(bytes, fftm + 12, 0xFFFFFFFFu);
    const std::size_t post = entryOf(bytes, Tag('p', 'o', 's', 't'));
    writeBig32(bytes, post, Tag('p', 'a', 's', 't'));
    // The shortest length that is too long: with 1000 bytes and an offset of 900 it is 101, so the
    // table would end at 1001.
    writeBig32(bytes, post + 12, std::uint32_t(bytes.size()) - readBig32(bytes, post + 8) + 1);
    // The size is noted now because the vector is moved into the fixture on the next line.
    const std::size_t size = bytes.size();
    EmberFixture font(std::move(bytes));
    font.engine(14, 8).updateStateImpl();
    Private::ShaperCallbackContext context{&font.state, shaper()};
    std::uint32_t fontSize = 0;
    const std::uint8_t *data = VellumKit_get_font_data(font.state.state(), &fontSize);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(fontSize, size);

    // Comparing addresses shows that the callback returns a pointer into the font data itself and
    // not a copy of the table.
    EXPECT_EQ(Private::oru_getTable(&context, Tag('d', 'u', 'p', 'l'), nullptr), data + firstOffset);
    EXPECT_EQ(Private::oru_getTable(&context, Tag('o', 'n', 'e', 's'), nullptr), nullptr);
    EXPECT_EQ(Private::oru_getTable(&context, Tag('l', 'o', 'n', 'g'), nullptr), nullptr);
    EXPECT_EQ(Private::oru_getTable(&context, Tag('p', 'a', 's', 't'), nullptr), nullptr) << "one byte too long";
    EXPECT_EQ(Private::oru_getTable(&context, Tag('n', 'o', 'n', 'e'), nullptr), nullptr);
    // An entry that was not edited is still found among the damaged ones.
    EXPECT_NE(Private::oru_getTable(&context, Tag('c', 'm', 'a', 'p'), nullptr), nullptr);
}

TEST_F(TextShaping, ErrorTexts)
{
    // The codes have wide gaps. The last three rows take one from a gap, a negated valid code and
    // 0; all three get the common text.
    const std::pair<int, const char *> texts[] = {
        {1, "MS_ERR"},
        {2, "MS_ERR_ARGUMENT_IS_NULL_PTR"},
        {3, "MS_ERR_ARGUMENT_OUT_OF_RANGE"},
        {4, "MS_ERR_OUT_OF_MEMORY"},
        {201, "MS_ERR_MALLOC_FAIL"},
        {301, "MS_ERR_FM_MAPCHAR_FAILED"},
        {302, "MS_ERR_FM_INVALID_CHARID"},
        {303, "MS_ERR_FM_SETCOMPONENT_FAILED"},
        {400, "MS_ERR_AAT_OUT_OF_BOUNDS"},
        {401, "MS_ERR_AAT_CORRUPT_FONT"},
        {402, "MS_ERR_AAT_INVALID_LOOKUP_FORMAT"},
        {450, "MS_ERR_MORX_COMPONENT_STACK_OVERFLOW"},
        {451, "MS_ERR_MORX_LIGATURE_NOT_DEFINED"},
        {452, "MS_ERR_MORX_INVALID_CHAINS"},
        {453, "MS_ERR_MORX_UNSUPPORTED_VERSION"},
        {454, "MS_ERR_MORX_INVALID_REARRANGEMENT_VERB"},
        {475, "MS_ERR_KERX_FORMAT4_INVALID_ACTION_TYPE"},
        {476, "MS_ERR_KERX_FORMAT4_INVALID_CONTROL_POINT"},
        {477, "MS_ERR_KERX_FORMAT4_ANKR_TABLE_NOT_DEFINED"},
        {478, "MS_ERR_KERX_UNSUPPORTED_FORMAT"},
        {479, "MS_ERR_KERX_UNSUPPORTED_VERSION"},
        {500, "MS_ERR_ANKR_INVALID_ANCHOR_POINT"},
        {0, "unknown error code"},
        {5, "unknown error code"},
        {-201, "unknown error code"},
    };
    for (const auto &[code, text] : texts)
        EXPECT_STREQ(Private::shaperError(code), text) << code;
}

// The heap failing, then each kit step failing: the paragraph is drawn with
// placeholders and the next one tries again.
TEST_F(TextShaping, InitialisationFailures)
{
    EmberFixture plain(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    // The second font makes the shaper take positions from the kit, and its memory block is
    // larger: 6000 bytes against 5392 in the messages below.
    EmberFixture kerx(dejaVuWithKerx());
    const String text = utf32(U"\u0628\u0628");

    setHeapFailing(true);
    TestPlatform::instance().clearConsole();
    ParagraphInfo p = firstParagraph(plain.engine(14, 8), text);
    // The heap is put back right after the one call under test, so the checks run with a working
    // heap.
    setHeapFailing(false);
    EXPECT_FALSE(p.shaped);
    EXPECT_TRUE(p.fallback);
    EXPECT_EQ(console(), "error: oru_malloc failed during Ember text shaper initialization\n"
                         "  while trying to allocate: 5392\n");
    setHeapFailing(true);
    TestPlatform::instance().clearConsole();
    firstParagraph(kerx.engine(14, 8), text);
    setHeapFailing(false);
    EXPECT_EQ(console(), "error: oru_malloc failed during Ember text shaper initialization\n"
                         "  while trying to allocate: 6000\n");

    const struct {
        const char *operation;
        const char *message;
    } steps[] = {
        {"MsMemMgr_new", "error: MsMemMgr_new failed during Ember text shaper initialization - MS_ERR_MALLOC_FAIL\n"},
        {"MsShaper_new", "error: MsShaper_new failed during Ember text shaper initialization - MS_ERR_MALLOC_FAIL\n"},
        {"MsShaperFont_new",
         "error: MsShaperFont_new failed during Ember text shaper initialization - MS_ERR_MALLOC_FAIL\n"},
        {"MsShaperText_new",
         "error: MsShaperText_new failed during Ember text shaper initialization - MS_ERR_MALLOC_FAIL\n"},
        {"MsShaperText_init",
         "error: MsShaperText_init failed during Ember text shaper initialization - MS_ERR_MALLOC_FAIL\n"},
        {"MsMemMgr_malloc", "error: MsMemMgr_malloc failed during Ember text shaper initialization\n"},
    };
    for (const auto &step : steps) {
        // Only the next call of this operation fails. The 4 does not show up in the output: the
        // messages with an error name all expect MS_ERR_MALLOC_FAIL, which is 201.
        MsShaper_fail_next(step.operation, 4);
        TestPlatform::instance().clearConsole();
        // Counted before the attempt, so that equality afterwards shows that a failed set-up
        // leaves no memory behind, whichever step failed.
        const long blocks = liveHeapBlocks();
        p = firstParagraph(kerx.engine(14, 8), text);
        EXPECT_TRUE(p.fallback) << step.operation;
        // The shaper must not count as initialised after a failure, or the next paragraph would
        // work with half-built kit objects.
        EXPECT_FALSE(shaper()->initialised()) << step.operation;
        EXPECT_EQ(console(), step.message);
        EXPECT_EQ(liveHeapBlocks(), blocks) << "the block is given back";
    }
    TestPlatform::instance().clearConsole();
    // After six failures in a row the same text is shaped without a message, so none of them left
    // a lasting mark.
    p = firstParagraph(kerx.engine(14, 8), text);
    EXPECT_TRUE(p.shaped);
    EXPECT_EQ(console(), "");
}

TEST_F(TextShaping, ShapingStepFailuresFallBackToPlaceholders)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    const String text = utf32(U"\u0628\u0628");
    const struct {
        const char *operation;
        std::int32_t code;
        const char *message;
    } steps[] = {
        {"MsShaper_bidiSetLevels", 3,
         "error: MsShaper_bidiSetLevels failed during text shaping - "
         "MS_ERR_ARGUMENT_OUT_OF_RANGE\n"},
        {"MsShaper_bidiMirrorChars", 1, "error: MsShaper_bidiMirrorChars failed during text shaping - MS_ERR\n"},
        {"MsShaper_markBoundaries", 4,
         "error: MsShaper_markBoundaries failed during text shaping - "
         "MS_ERR_OUT_OF_MEMORY\n"},
        {"MsShaperFont_mapChars", 301,
         "error: MsShaperFont_mapChars failed during text shaping - "
         "MS_ERR_FM_MAPCHAR_FAILED\n"},
        {"MsShaper_shape", 401, "error: MsShaper_shape failed during text shaping - MS_ERR_AAT_CORRUPT_FONT\n"},
    };
    // Gets the initialisation done beforehand, so the failures below hit the shaping steps of a
    // ready shaper.
    firstParagraph(engine, text);
    for (const auto &step : steps) {
        // Unlike in the set-up failures, the code passed here is the one whose name the message
        // must show.
        MsShaper_fail_next(step.operation, step.code);
        TestPlatform::instance().clearConsole();
        const ParagraphInfo p = firstParagraph(engine, text);
        EXPECT_TRUE(p.fallback) << step.operation;
        // The count stays at one glyph per character, so the placeholders fill the paragraph's two
        // places.
        EXPECT_EQ(p.glyphCount, 2) << step.operation;
        EXPECT_EQ(console(), step.message);
    }
}

// Only the line-break bit is written (as a mandatory break), and nothing
// is read before the buffer is prepared.
TEST_F(TextShaping, ShaperCharAttributeBuffer)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    Private::CharAttributes *buffer = Private::textCharAttributes();
    const String text("ab cd");
    // Filled in by hand, because the buffer is tested without a GlyphIterator to do it.
    ParagraphInfo p;
    p.engine = &engine;
    p.text = &text;
    p.length = 5;
    p.charAttributes = buffer;
    buffer->reset();
    EXPECT_EQ(buffer->attributes(1), 0u);
    ASSERT_TRUE(buffer->prepareBuffer(&p));
    // The attributes live in the shaper's own slots. Writing through the buffer therefore changes
    // what the kit reads, and there is no second copy to keep in step.
    EXPECT_EQ(buffer->nativeBuffer(), shaper()->slots());
    EXPECT_EQ(shaper()->slots()[3].character, U'c');
    Private::oru_unicode_engine->markBoundaries(&p);
    // The flag sits on the slot before the break: index 2 is the space, and the line may break
    // between it and the 'c'.
    EXPECT_TRUE(buffer->attributes(2) & GlyphInfo::BreakOpportunity) << "after the space";
    EXPECT_FALSE(buffer->attributes(0) & GlyphInfo::BreakOpportunity);
    // Neither bit is a line break, so the call must leave the slot's mandatory-break flag clear.
    buffer->setAttributes(0, GlyphInfo::Visible | GlyphInfo::GraphemeBoundary);
    EXPECT_FALSE(shaper()->slots()[0].flags & MS_SLOT_MANDATORY_BREAK);
    buffer->setAttributes(0, GlyphInfo::LineBreak);
    EXPECT_TRUE(shaper()->slots()[0].flags & MS_SLOT_MANDATORY_BREAK);
    EXPECT_TRUE(buffer->attributes(0) & GlyphInfo::LineBreak);
    // An index just below and one just past the slots: both writes must be dropped, and reading
    // past the end gives 0.
    buffer->setAttributes(-1, GlyphInfo::LineBreak);
    buffer->setAttributes(EmberTextShaper::SlotCount, GlyphInfo::LineBreak);
    EXPECT_EQ(buffer->attributes(EmberTextShaper::SlotCount), 0u);
    // Slot 0 was given a line break above, yet after the reset it reads as 0 until the buffer is
    // prepared again.
    buffer->reset();
    EXPECT_EQ(buffer->attributes(0), 0u);
}

// The buffer holds 152 slots for the layout's 100-character paragraphs: a
// longer one is refused rather than written past the paragraph cap.
TEST_F(TextShaping, LongParagraphsAreRefused)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    const std::string longText(Private::MAX_PARAGRAPH_SIZE + 1, 'a');
    const String text(longText.c_str());
    ParagraphInfo p;
    p.engine = &engine;
    p.text = &text;
    p.length = Private::MAX_PARAGRAPH_SIZE + 1;
    EXPECT_FALSE(shaper()->prepareTextBuffer(&p));
    p.length = Private::MAX_PARAGRAPH_SIZE;
    // The cap itself is still accepted, which puts the limit exactly between 100 and 101
    // characters. Preparing uses one slot per character.
    EXPECT_TRUE(shaper()->prepareTextBuffer(&p));
    EXPECT_EQ(shaper()->slotsUsed(), Private::MAX_PARAGRAPH_SIZE);
}

// An attachment pointing outside the paragraph counts as none: the slot is
// placed by its own offsets.
TEST_F(TextShaping, AttachmentsOutsideTheParagraphCountAsNone)
{
    EmberFixture font(dejaVuWithKerx());
    const auto engine = font.engine(20, 8);
    const String text = utf32(U"x\u0301");
    // The mark is slot 1 of two, so these lead to slots -4, 4 and 128, all outside the paragraph
    // on one side or the other.
    for (std::int8_t attachment : {std::int8_t(-5), std::int8_t(3), std::int8_t(127)}) {
        ParagraphInfo p;
        Private::GlyphIterator it(&text, &engine, Private::textCharAttributes(), &p);
        it.hasNext();
        ASSERT_TRUE(p.shaped);
        MsShaperSlot *slots = shaper()->slots();
        ASSERT_TRUE(slots[1].flags & MS_SLOT_ATTACHED_MARK);
        // Overwritten after shaping and before the positions are computed, so the bad value
        // reaches the code under test. Each round shapes the text anew and so starts from a good
        // slot.
        slots[1].attachment = attachment;
        Private::GlyphPositionHandler handler(&text, &engine);
        shaper()->calculateGlyphPositions(&handler, &p);
        ASSERT_NE(p.positions, nullptr);
        // The advance is in 64ths of a pixel and the kit's adjustment in whole pixels, so the
        // latter is multiplied by 64 before both are divided: 758 with an adjustment of -1 gives
        // 694 / 64 = 10.
        const int pen = (engine.advanceForGlyph(engine.glyphIndex('x')) + 64 * slots[0].advanceAdjustment) / 64;
        EXPECT_EQ(p.positions[1].x, pen + slots[1].xOffset) << int(attachment);
        EXPECT_EQ(p.positions[1].y, -slots[1].yOffset) << int(attachment);
    }
}

using TextShapingDeathTest = TextShaping;

// Googletest runs suites whose names end in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(TextShapingDeathTest, FatalErrors)
{
    EmberFixture font(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const auto engine = font.engine(14, 8);
    // There may be only one shaper: constructing another next to the shared one is fatal.
    EXPECT_DEATH({ EmberTextShaper second; }, fatalReport(159, 304));
    // No paragraph has been shaped in this test yet, so there is no glyph 0 to ask for.
    EXPECT_DEATH(shaper()->glyphInfo(0), fatalReport(155, 775));
    // The class is overridden inside the statement, hence in the child process only, and 'A' keeps
    // its class for the tests that follow.
    EXPECT_DEATH(
        {
            MsUnicode_override_class(0x41, 23);
            Private::oru_unicode_engine->direction(0x41);
        },
        fatalReport(109, 114));
    const String text = utf32(U"\u0628\u0628");
    // Reordering has its place before the glyphs are handed out. Here the iterator has already
    // stepped to a glyph, and a bidiReorder() of the same paragraph after that is fatal.
    EXPECT_DEATH(
        {
            ParagraphInfo p;
            Private::GlyphIterator it(&text, &engine, Private::textCharAttributes(), &p);
            it.hasNext();
            it.next();
            shaper()->bidiReorder(&p);
        },
        fatalReport(182, 247));
}

} // namespace
} // namespace Oru::Testing
