// Broken invariants of the text code halt with their codes and lines.
#include <gtest/gtest.h>

#include "runtime/text/charattributebuffer.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/textelidehandler.h"
#include "runtime/text/textline.h"
#include "runtime/text/textwraphandler.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::GlyphIterator;
using Private::ParagraphInfo;
using Private::String;
using Private::TextLine;
using Elide = Private::TextElideHandler<TextLine>;

// Overrides only what the contract requires.
class BareEngine : public Private::FontEngine
{
public:
    FixedNumber kerning(std::int32_t, std::int32_t) const override { return 0; }
    Private::AlphaMap alphaMapForGlyph(std::int32_t, void **) const override { return {}; }
    std::int32_t glyphIndex(std::uint32_t) const override { return 1; }
    glyph_metrics_t boundingBox(std::int32_t) const override { return glyph_metrics_t::none(); }
    FixedNumber advanceForGlyph(std::int32_t) const override { return 0; }
    Private::FontMetrics fontMetrics(std::int32_t) const override { return {}; }
    int fontIndex(std::int32_t) const override { return 0; }
    std::int32_t placeholderGlyphIndex() const override { return 0; }
    std::uint8_t bitsPerPixel() const override { return 8; }
};

// The "threadsafe" style runs the test binary again for a death check and repeats the test body
// from its start up to that check. The set-up lines of a test therefore run in the child process
// too and must give the same state each time.
class TextFatal : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// BareEngine leaves out the virtuals called here, so the calls reach the defaults in FontEngine.
// Paths are off by default, and pathData() halts when it is called anyway. The second number given
// to fatalReport is a source line, so it has to follow when code moves in the tested file.
TEST_F(TextFatal, ContractDefaults)
{
    BareEngine bare;
    EXPECT_FALSE(bare.usePathData());
    EXPECT_FALSE(bare.needsSyncAfterBlend());
    const Private::FontMargins margins = bare.defaultMargins();
    EXPECT_EQ(margins.left + margins.top + margins.right + margins.bottom, 0);
    bare.freeNativeData(nullptr);
    glyph_metrics_t metrics;
    EXPECT_DEATH(bare.pathData(1, &metrics), fatalReport(45, 199));
}

TEST_F(TextFatal, OneIteratorHoldsTheShaper)
{
    const String text("a");
    ParagraphInfo p1, p2;
    // `first` has to stay alive through the next line. The second iterator halts although it
    // brings a ParagraphInfo of its own.
    GlyphIterator first(&text, &engine, nullptr, &p1);
    EXPECT_DEATH(GlyphIterator(&text, &engine, nullptr, &p2), fatalReport(192, 141));
    // No iterator has taken this shaping engine, so there is nothing to release.
    Private::TextShapingEngine free;
    EXPECT_DEATH(free.releaseIterator(nullptr), fatalReport(193, 154));
}

TEST_F(TextFatal, ShapedParagraphWithoutGlyphs)
{
    RightToLeftShaper shaper;
    shaper.zeroGlyphs = true;
    Private::installTextShaper(&shaper);
    // The two bytes are the UTF-8 form of U+05D0, a right-to-left letter.
    const String text("\xD7\x90");
    EXPECT_DEATH(measure(text), fatalReport(161, 340));
}

TEST_F(TextFatal, TextLines)
{
    EXPECT_DEATH(TextLine().hasNext(), fatalReport(196, 490));
    EXPECT_DEATH(TextLine().lineWidth(), fatalReport(196, 490));
    const String text("ab");
    ParagraphInfo p;
    GlyphIterator it(&text, &engine, nullptr, &p);
    it.hasNext();
    // The copy is built while `it` is still alive and does not halt, unlike a second plain
    // iterator.
    TextLine line(GlyphIterator(&it, GlyphIterator::ParagraphCopy));
    line.next();
    line.next();
    EXPECT_FALSE(line.hasNext());
    // Two glyphs of 10 px make 20, and the width still holds after both have been taken.
    EXPECT_EQ(line.lineWidth(), 20);
    EXPECT_DEATH(line.next(), fatalReport(195, 453));
}

TEST_F(TextFatal, ElideHandler)
{
    const String text("abcdef");
    ParagraphInfo p;
    GlyphIterator it(&text, &engine, nullptr, &p);
    it.hasNext();
    const TextLine line(GlyphIterator(&it, GlyphIterator::ParagraphCopy));
    const Private::GlyphPositionHandler position(&text, &engine);

    Elide none(&text, &engine, Elide::ElideNone, &p);
    EXPECT_DEATH(none.elideLine(line, position), fatalReport(179, 328));
    EXPECT_DEATH(none.next(), fatalReport(179, 357));

    Elide unresolved(&text, &engine, Elide::ElideRight, &p);
    EXPECT_DEATH(unresolved.elideLine(line, position), fatalReport(180, 329));
    EXPECT_DEATH(unresolved.next(), fatalReport(181, 358));
    EXPECT_DEATH(unresolved.lineWidth(), fatalReport(181, 195));

    // An elide value outside 0 to 3 reaches the handler from the item.
    Elide odd(&text, &engine, 5, &p);
    // resolveConfig() has to come before elideLine(), which otherwise halts with code 180 as
    // above. The value 5 then passes both calls and is caught when a glyph is taken.
    odd.resolveConfig(false, 40, -1);
    odd.elideLine(line, position);
    EXPECT_DEATH(odd.next(), fatalReport(124, 427));
}

TEST_F(TextFatal, WrapPassAfterGlyphsWereTaken)
{
    const String text("ab cd");
    ParagraphInfo p;
    GlyphIterator it(&text, &engine, Private::textCharAttributes(), &p);
    it.hasNext();
    // Taking one glyph is what breaks the wrap pass: the iterator and the handler work on the same
    // ParagraphInfo.
    it.next();
    Private::TextWrapHandler wrap(&p, 1, 10);
    EXPECT_DEATH(wrap.wrapParagraph(&p), fatalReport(182, 247));
}

TEST_F(TextFatal, CharacterBufferWithoutHeap)
{
    // The block runs in the child process, so the cleared static pointer and the failing heap do
    // not reach later tests. The pointer is cleared first so that the constructor has to ask the
    // heap.
    EXPECT_DEATH(
        {
            Private::CharAttributeBuffer::m_chars = nullptr;
            setHeapFailing(true);
            Private::CharAttributeBuffer buffer;
        },
        fatalReport(208, 66) + " params: 800");
}

} // namespace
} // namespace Oru::Testing
