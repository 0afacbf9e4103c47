// Paragraph scanning, glyph sources and positions of the glyph stream.
#include <gtest/gtest.h>

#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/textengine.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::GlyphInfo;
using Private::GlyphIterator;
using Private::ParagraphInfo;
using Private::String;

// One pass over a text as plain copies: the glyphs after they were positioned, and the paragraphs
// as they stood in the change callback. The copies stay readable once the iterator is gone.
struct Walked {
    std::vector<GlyphInfo> glyphs;
    std::vector<ParagraphInfo> paragraphs; // as each paragraph began
};

// Runs the iterator and the position handler in step. Positions add up from glyph to glyph, so
// each glyph has to pass through the handler in stream order and right after it was read.
Walked walk(const String &text, const Private::FontEngine &engine)
{
    Walked w;
    // The iterator works on this object through a pointer, so it is declared before the iterator
    // and outlives it.
    ParagraphInfo paragraph;
    GlyphIterator it(&text, &engine, Private::textCharAttributes(), &paragraph);
    // Installed before the first hasNext(), otherwise the first paragraph would go unrecorded. The
    // callback stores a copy, since the iterator goes on using its paragraph object.
    it.setParagraphChangedCallback(
        [](ParagraphInfo *p, void *user) { static_cast<Walked *>(user)->paragraphs.push_back(*p); }, &w);
    Private::GlyphPositionHandler position(&text, &engine);
    while (it.hasNext()) {
        GlyphInfo g = it.next();
        // Writes x and y into the local copy g, which is why g is stored afterwards and not
        // before.
        Private::TextEngine::updateGlyphPosition(&g, &position, it.paragraph());
        w.glyphs.push_back(g);
    }
    return w;
}

class GlyphIteration : public TextTest
{
};

// Empty input produces no paragraph at all, in contrast to "\n", which produces an empty one. Its
// metrics are the default rectangle and width 0.
TEST_F(GlyphIteration, EmptyTextHasNoParagraphAndNoGlyph)
{
    const String text("");
    const Walked w = walk(text, engine);
    EXPECT_TRUE(w.glyphs.empty());
    EXPECT_TRUE(w.paragraphs.empty());
    EXPECT_TRUE(layout(text).empty());
    const Private::TextMetrics m = measure(text);
    EXPECT_EQ(m.bounds, PlatformInterface::Rect());
    EXPECT_EQ(m.width, 0);
}

TEST_F(GlyphIteration, ParagraphsEndAtLineFeedOrCarriageReturnLineFeed)
{
    struct Case {
        const char *text;
        std::vector<int> lengths;
        std::vector<int> empty;
    };
    // Lengths count the terminator: "a\r\nb" gives 3 (a, CR, LF) and 1. A CR without an LF behind
    // it is ordinary content, so "\r\r\n" is one paragraph of 3 that is not empty, and in "\n\r"
    // the trailing CR forms a non-empty paragraph of its own.
    const Case cases[] = {
        {"a\r\nb", {3, 1}, {0, 0}},          {"a\rb", {3}, {0}},   {"a\n", {2}, {0}},        {"\n\n", {1, 1}, {1, 1}},
        {"\r\n\r\nx", {2, 2, 1}, {1, 1, 0}}, {"\r\r\n", {3}, {0}}, {"\n\r", {1, 1}, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const String text(c.text);
        const Walked w = walk(text, engine);
        std::vector<int> lengths, empty, numbers;
        for (const ParagraphInfo &p : w.paragraphs) {
            lengths.push_back(p.length);
            empty.push_back(p.empty);
            numbers.push_back(p.number);
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(empty, c.empty);
        // Paragraph numbers start at 1 and rise by one without gaps.
        for (std::size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], int(i) + 1);
    }
}

TEST_F(GlyphIteration, LoneCarriageReturnIsInvisibleAndHasNoAdvance)
{
    const std::vector<DrawnGlyph> drawn = layout(String("a\rb"));
    // b sits at x 10, directly after the 10 px of a, so the CR between them took no room.
    EXPECT_EQ(drawn, (std::vector<DrawnGlyph>{{'a', 0, 0, false}, {'b', 10, 0, false}}));
    const Walked w = walk(String("a\rb"), engine);
    // The CR still comes out of the iterator as a glyph; it is dropped from the drawn list because
    // it is not visible.
    ASSERT_EQ(w.glyphs.size(), 3u);
    EXPECT_EQ(w.glyphs[1].attributes & (GlyphInfo::Visible | GlyphInfo::LineBreak), 0u);
}

TEST_F(GlyphIteration, AttributesFromCharactersAndLineBits)
{
    const Walked w = walk(String("ab\nc"), engine);
    ASSERT_EQ(w.glyphs.size(), 4u);
    // Masks the comparison to these four bits, so that other attributes a character may carry
    // don't matter here.
    const std::uint32_t lineBits = GlyphInfo::LineStart | GlyphInfo::LineEnd | GlyphInfo::LineBreak |
                                   GlyphInfo::Visible;
    EXPECT_EQ(w.glyphs[0].attributes & lineBits, GlyphInfo::LineStart | GlyphInfo::Visible);
    EXPECT_EQ(w.glyphs[1].attributes & lineBits, GlyphInfo::Visible);
    // The line feed is itself the last glyph of its line, which is why b before it has no LineEnd.
    EXPECT_EQ(w.glyphs[2].attributes & lineBits, GlyphInfo::LineBreak | GlyphInfo::LineEnd);
    // A line of one glyph carries both the start and the end bit.
    EXPECT_EQ(w.glyphs[3].attributes & lineBits, GlyphInfo::LineStart | GlyphInfo::LineEnd | GlyphInfo::Visible);
    // The index counts within the paragraph and starts again at 0 after the line feed.
    EXPECT_EQ(w.glyphs[3].index, 0);
    EXPECT_EQ(w.glyphs[3].y, 10);
}

TEST_F(GlyphIteration, TrailingLineFeedCountsAsLineBreakButAddsNoLine)
{
    const Private::TextMetrics m = measure(String("ab\n"));
    EXPECT_EQ(m.lineBreaks, 1);
    // Rows -8 to 1 are the 10 px of a single line. A second line after the line feed would have
    // moved the lower edge to 11.
    EXPECT_EQ(m.bounds, PlatformInterface::Rect(1, -8, 19, 1));
    EXPECT_EQ(walk(String("ab\n"), engine).paragraphs.size(), 1u);
}

TEST_F(GlyphIteration, ParagraphOverTheCapIsLoggedAndDrawnWithPlaceholders)
{
    // 100 characters are exactly the limit: they are still shaped normally and nothing is logged.
    // One more character switches the whole paragraph to placeholders.
    const std::string hundred(100, 'x');
    const String atCap(hundred.c_str());
    const std::vector<DrawnGlyph> normal = layout(atCap);
    ASSERT_EQ(normal.size(), 100u);
    EXPECT_EQ(normal[99].glyph, 'x');
    EXPECT_EQ(console(), "");

    const std::string longer = hundred + "y";
    const String overCap(longer.c_str());
    const Walked w = walk(overCap, engine);
    EXPECT_EQ(console(), "error: paragraph size: 101, while MAX_PARAGRAPH_SIZE is: 100\n");
    ASSERT_EQ(w.glyphs.size(), 101u);
    for (const GlyphInfo &g : w.glyphs)
        EXPECT_EQ(g.glyph, 0xFFFF);
    // No line feed ends it: no placeholder breaks the line.
    for (const GlyphInfo &g : w.glyphs)
        EXPECT_FALSE(g.attributes & GlyphInfo::LineBreak);
    ASSERT_EQ(w.paragraphs.size(), 1u);
    // The record was taken in the callback, so the fallback is already decided when a paragraph is
    // announced.
    EXPECT_EQ(w.paragraphs[0].fallback, 1);
    // Placeholders advance by 10 px like the engine's glyphs: the last one, index 100, stands at
    // 100 * 10.
    EXPECT_EQ(w.glyphs[100].x, 1000);

    // With its own line feed, that last placeholder carries the break.
    const std::string ended = longer + "\nz";
    // The paragraph is now 101 characters and its line feed, indexes 0 to 101, so the break
    // belongs to index 101 and z is glyph 102.
    const Walked broken = walk(String(ended.c_str()), engine);
    ASSERT_EQ(broken.glyphs.size(), 103u);
    for (std::size_t i = 0; i < broken.glyphs.size(); ++i)
        EXPECT_EQ((broken.glyphs[i].attributes & GlyphInfo::LineBreak) != 0, i == 101) << i;
    // The fallback ends with its paragraph: z is shaped normally again and starts the second line.
    EXPECT_EQ(broken.glyphs[102].glyph, 'z');
    EXPECT_EQ(broken.glyphs[102].y, 10);
}

TEST_F(GlyphIteration, FailedShapingDrawsPlaceholdersSilently)
{
    RightToLeftShaper shaper;
    shaper.failShaping = true;
    Private::installTextShaper(&shaper);
    // Two right-to-left letters of two UTF-8 bytes each, so the placeholders are counted by
    // character and not by byte.
    const Walked w = walk(String("\xD7\x90\xD7\x91"), engine);
    ASSERT_EQ(w.glyphs.size(), 2u);
    EXPECT_EQ(w.glyphs[0].glyph, 0xFFFF);
    // Unlike a paragraph over the cap, a shaper that fails leaves nothing on the console.
    EXPECT_EQ(console(), "");
}

TEST_F(GlyphIteration, KerningOnlyBetweenVisibleGlyphsRoundedToPixels)
{
    engine.kerningPairs[{'A', 'V'}] = -100; // -1.56 px -> -2 px
    engine.kerningPairs[{'V', 'A'}] = 31;   // below half a pixel -> 0
    engine.kerningPairs[{'A', 'W'}] = 32;   // half a pixel -> 1 px
    engine.kerningPairs[{'W', '\r'}] = 640; // never asked: CR is neither kerned nor advanced
    engine.kerningPairs[{'\r', 'A'}] = 640;
    engine.kerningPairs[{'W', 'A'}] = 640;  // the CR between them is passed over
    engine.kerningPairs[{'V', 'T'}] = -640; // never across a line start
    const std::vector<DrawnGlyph> drawn = layout(String("AVAW\rA\nTV\nT"));
    // Advances are 10 px. V: 0 + 10 - 2 = 8. A: 8 + 10 + 0 = 18. W: 18 + 10 + 1 = 29. The A behind
    // the CR: 29 + 10 + 10 = 49, where a pair asked with the CR would have added another 10 px.
    // Both line starts stay at 0 despite the pair of V and T.
    const std::vector<DrawnGlyph> expected{{'A', 0, 0, false},   {'V', 8, 0, false},  {'A', 18, 0, false},
                                           {'W', 29, 0, false},  {'A', 49, 0, false}, {'T', 0, 10, false},
                                           {'V', 10, 10, false}, {'T', 0, 20, false}};
    EXPECT_EQ(drawn, expected);
}

TEST_F(GlyphIteration, NoKerningBitAndInvisibleGlyphsStopKerning)
{
    // In 1/64 px, so -10 px: enough to cancel the whole advance of A and put a kerned V at x 0.
    engine.kerningPairs[{'A', 'V'}] = -640;
    const String text("AV");
    Private::GlyphPositionHandler position(&text, &engine);
    GlyphInfo a, hidden, v;
    a.glyph = 'A';
    a.attributes = GlyphInfo::Visible | GlyphInfo::LineStart;
    a.advance = 640;
    hidden.glyph = ' ';
    hidden.ucs4 = ' ';
    hidden.advance = 640;
    v.glyph = 'V';
    v.attributes = GlyphInfo::Visible;
    v.advance = 640;
    // processGlyph() writes the position into the glyph it is given, so each run works on its own
    // copy of v.
    GlyphInfo kerned = v;
    position.processGlyph(&a);
    position.processGlyph(&kerned);
    EXPECT_EQ(kerned.x, 0);

    // Starts a new run; without it the position and previous glyph of the last run would carry
    // over into this one.
    position.restart();
    GlyphInfo unkerned = v;
    unkerned.attributes |= GlyphInfo::NoKerning;
    position.processGlyph(&a);
    position.processGlyph(&unkerned);
    // The same pair as before, but the bit keeps V at the plain advance of 640 / 64 = 10 px.
    EXPECT_EQ(unkerned.x, 10);

    position.restart();
    GlyphInfo afterHidden = v;
    position.processGlyph(&a);
    position.processGlyph(&hidden);
    position.processGlyph(&afterHidden);
    EXPECT_EQ(afterHidden.x, 10);
}

TEST_F(GlyphIteration, NoKerningAcrossAnUnmappedOrSpaceOnlyByPair)
{
    engine.unmapped.insert('?');
    // An unmapped character becomes glyph 0, which is kerned as the second of a pair: 10 - 10 = 0.
    // As the first of a pair it is not, so B stays at 0 + 10.
    engine.kerningPairs[{'A', 0}] = -640;
    engine.kerningPairs[{0, 'B'}] = -640;
    // Glyph 0 is visible but is no previous glyph for kerning.
    const std::vector<DrawnGlyph> drawn = layout(String("A?B"));
    EXPECT_EQ(drawn, (std::vector<DrawnGlyph>{{'A', 0, 0, false}, {0, 0, 0, false}, {'B', 10, 0, false}}));
}

TEST_F(GlyphIteration, EmptyLinesTakeTheTallestVisibleCharactersHeight)
{
    const std::vector<DrawnGlyph> drawn = layout(String("a\n\n\r\nb"));
    // The text is four lines: a, an empty one ended by LF, an empty one ended by CR LF, and b.
    // Three line heights of 10 px put b at y 30.
    EXPECT_EQ(drawn, (std::vector<DrawnGlyph>{{'a', 0, 0, false}, {'b', 0, 30, false}}));
}

TEST_F(GlyphIteration, InvalidUtf8ReadsAsReplacementCharacters)
{
    // A stray continuation byte, an invalid lead byte and a three-byte sequence cut off after two.
    // There is no terminating zero, so the length has to be passed along.
    const char bytes[] = {'a', char(0x80), char(0xF8), 'b', char(0xE2), char(0x82)};
    const String text = String::fromUtf8(bytes, sizeof bytes);
    const Walked w = walk(text, engine);
    std::vector<std::uint32_t> chars;
    for (const GlyphInfo &g : w.glyphs)
        chars.push_back(g.ucs4);
    // The cut-off sequence gives a single replacement for its two bytes, so six bytes read as five
    // characters.
    EXPECT_EQ(chars, (std::vector<std::uint32_t>{'a', 0xFFFD, 0xFFFD, 'b', 0xFFFD}));
    // Five glyphs of 10 px: replacement characters take up room like others.
    EXPECT_EQ(measure(text).bounds, PlatformInterface::Rect(1, -8, 49, 1));
}

TEST_F(GlyphIteration, TenThousandParagraphsAndLineBreakMixesFinish)
{
    std::string many;
    // Each piece contains exactly one line feed at its end, so 10000 pieces make 10000 paragraphs
    // and as many line breaks, whatever the CRs in between.
    for (int i = 0; i < 10000; ++i)
        many += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? "x\n" : "\r\r\n");
    const String text(many.c_str());
    const Private::TextMetrics m = measure(text, 1, 50, 300, 1);
    EXPECT_EQ(m.elided, 1);
    const Private::TextMetrics all = measure(text);
    EXPECT_EQ(all.lineBreaks, 10000);
    // Rect holds 16-bit coordinates, which end at 32767. The overflow is logged and leaves an
    // empty rectangle, while the line break count stays correct.
    EXPECT_EQ(all.bounds, PlatformInterface::Rect()); // 100,000 px tall
    EXPECT_NE(console().find("value overflow detected on text metrics\n"), std::string::npos);

    const std::string lineFeeds(10000, '\n');
    const String empty(lineFeeds.c_str());
    // Line feeds alone give nothing to draw, yet their breaks are still counted.
    EXPECT_TRUE(layout(empty).empty());
    EXPECT_EQ(measure(empty).lineBreaks, 10000);
}

TEST_F(GlyphIteration, CopiesOfTheIteratorStayInOrCrossParagraphs)
{
    const String text("ab\ncd");
    ParagraphInfo paragraph;
    GlyphIterator it(&text, &engine, Private::textCharAttributes(), &paragraph);
    ASSERT_TRUE(it.hasNext());
    // Reads a first, so that the copies start in the middle of the paragraph.
    it.next();
    GlyphIterator confined(&it, GlyphIterator::ParagraphCopy);
    GlyphIterator crossing(&it, GlyphIterator::CrossingCopy);
    int confinedCount = 0, crossingCount = 0;
    while (confined.hasNext()) {
        confined.next();
        ++confinedCount;
    }
    while (crossing.hasNext()) {
        crossing.next();
        ++crossingCount;
    }
    // Left in the paragraph are b and the line feed; across its end c and d come on top, which
    // makes 4.
    EXPECT_EQ(confinedCount, 2);
    EXPECT_EQ(crossingCount, 4);
    // The pass's own paragraph is untouched by the crossing copy.
    EXPECT_EQ(paragraph.number, 1);
    // Neither the copies nor peekNext() move the original iterator, so next() returns the same b.
    EXPECT_EQ(it.peekNext().ucs4, 'b');
    EXPECT_EQ(it.next().ucs4, 'b');
}

} // namespace
} // namespace Oru::Testing
