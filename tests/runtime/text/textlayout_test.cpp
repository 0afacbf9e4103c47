// The layout loop's output, alignment and metrics records.
#include <gtest/gtest.h>

#include "runtime/raster/graphicsdevice.h"
#include "tests/runtime/support/memorydrawingdevice.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using PlatformInterface::Rect;
using Private::String;

class TextLayout : public TextTest
{
};

TEST_F(TextLayout, RightToLeftParagraphsAreRightAlignedLineByLine)
{
    RightToLeftShaper shaper;
    Private::installTextShaper(&shaper);
    // Alef and bet, then a left-to-right paragraph.
    const String text("\xD7\x90\xD7\x91\nab");
    // Alignment -1 leaves the side to each paragraph's direction. The first line is 20 px wide in
    // 50, so it starts at 30, and the second paragraph starts at 0.
    const std::vector<DrawnGlyph> drawn = layout(text, 3, -1, -1, 0, -1, 50);
    EXPECT_EQ(drawn, (std::vector<DrawnGlyph>{
                         {0x5D0, 30, 0, false}, {0x5D1, 40, 0, false}, {'a', 0, 10, false}, {'b', 10, 10, false}}));
    // Has to be checked before measure() below, which shapes the text again.
    EXPECT_EQ(shaper.shaped, 2); // once by measuring, once by the layout
    const Private::TextMetrics m = measure(text);
    EXPECT_EQ(m.firstParagraphRightToLeft, 1);
    EXPECT_EQ(m.hasRightToLeft, 1);
    EXPECT_EQ(m.hasLeftToRight, 1);

    // A single line is not aligned by the layout (the item offsets it).
    EXPECT_EQ(layout(String("\xD7\x90"), 3, -1, -1, 0, -1, 50), (std::vector<DrawnGlyph>{{0x5D0, 0, 0, false}}));
}

// No width is given, so lines are aligned within the widest one, 40 px. The second line is 20 px
// wide: right alignment (1) moves it by 20 and centering (2) by 10, while 0 and 3 leave it at 0.
TEST_F(TextLayout, ExplicitAlignmentOffsetsEveryLineOfAMultiLineText)
{
    const String text("abcd\nab");
    struct Case {
        int alignment;
        int secondLineX;
    };
    for (const Case c : {Case{0, 0}, Case{1, 20}, Case{2, 10}, Case{3, 0}}) {
        SCOPED_TRACE(c.alignment);
        const std::vector<DrawnGlyph> drawn = layout(text, 3, -1, -1, 0, c.alignment);
        // The line feed draws nothing, so "abcd" and "ab" give 6 glyphs and index 4 is the first
        // one of the second line.
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_EQ(drawn[0].x, 0);
        EXPECT_EQ(drawn[4].x, c.secondLineX);
    }
}

TEST_F(TextLayout, AnOverlongLineWithoutALineFeedStaysASingleLine)
{
    // 101 characters: over the paragraph cap, drawn with 10 px placeholders.
    const std::string longLine(101, 'x');
    struct Case {
        std::string text;
        int lineBreaks;
        int firstX; // right alignment in 2000 px
    };
    const Case cases[] = {
        {longLine, 0, 0},          // one line: the item offsets it, not the layout
        {longLine + "\n", 1, 980}, // a multi-line text: the layout aligns each line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lineBreaks);
        const String text(c.text.c_str());
        EXPECT_EQ(measure(text).lineBreaks, c.lineBreaks);
        const std::vector<DrawnGlyph> drawn = layout(text, 3, 2000, -1, 0, 1, 2000);
        // At least 101, because the text that ends in a line feed may yield more than its 101
        // letters. Its first x of 980 leaves 1020 px, which is 10 more than 101 placeholders take.
        ASSERT_GE(drawn.size(), 101u);
        EXPECT_EQ(drawn[0].x, c.firstX);
        // From the first to the 101st glyph there are 100 advances of 10 px.
        EXPECT_EQ(drawn[100].x - drawn[0].x, 1000);
    }
}

TEST_F(TextLayout, PathEnginesHandPathsAndMapEnginesAreSynchronisedAndFreed)
{
    engine.paths = true;
    std::vector<DrawnGlyph> drawn = layout(String("ab"));
    EXPECT_EQ(drawn, (std::vector<DrawnGlyph>{{'a', 0, 0, true}, {'b', 10, 0, true}}));
    // Paths involve no alpha maps, so nothing is released.
    EXPECT_EQ(engine.freed, 0);

    engine.paths = false;
    engine.sync = true;
    MemoryDrawingDevice memory(PixelFormat(0), 40, 20);
    struct SyncCounter : PlatformInterface::DrawingEngine {
        std::vector<Rect> rects;
        void synchronizeForCpuAccess(PlatformInterface::DrawingDevice *, const Rect &r) override { rects.push_back(r); }
    } counter;
    // The synchronisation goes through the device's drawing engine, so replacing that engine is
    // enough to record the rectangles.
    memory.device().drawingEngine = &counter;
    Private::TextLayoutItem item;
    const String text("ab");
    item.engine = &engine;
    item.text = &text;
    Recorder recorder{&engine, {}};
    Private::doTextLayout(item, PlatformInterface::Point(5, 10), PlatformInterface::Rgba32(0xFF000000),
                          &Recorder::callback, &memory.device(), nullptr, nullptr, &recorder);
    EXPECT_EQ(recorder.glyphs.size(), 2u);
    // One release for each of the two alpha maps.
    EXPECT_EQ(engine.freed, 2);
    // The origin (5, 10) plus the ink offset (1, -8) gives the corner (6, 2). The second glyph
    // lies one 10 px advance further right.
    EXPECT_EQ(counter.rects, (std::vector<Rect>{Rect(6, 2, 13, 11), Rect(16, 2, 23, 11)}));
}

TEST_F(TextLayout, GlyphsOutsideTheClipAreSkipped)
{
    MemoryDrawingDevice memory(PixelFormat(0), 100, 20);
    Private::GraphicsDevice graphics(&memory.device());
    // The clip covers x 12 to 25. The glyph cells are 10 px wide, so "a" ends before it and "d"
    // starts at 30, behind it. "b" and "c" overlap it partly and are still handed over.
    graphics.clipRect = Rect(12, 0, 25, 19);
    const String text("abcd");
    Private::TextLayoutItem item;
    item.engine = &engine;
    item.text = &text;
    Recorder recorder{&engine, {}};
    // A baseline of 8 puts the ink in rows 0 to 9, inside the clip, so the horizontal position
    // alone decides.
    Private::doTextLayout(item, PlatformInterface::Point(0, 8), PlatformInterface::Rgba32(0xFF000000),
                          &Recorder::callback, nullptr, &graphics, nullptr, &recorder);
    ASSERT_EQ(recorder.glyphs.size(), 2u);
    EXPECT_EQ(recorder.glyphs[0].glyph, 'b');
    EXPECT_EQ(recorder.glyphs[1].glyph, 'c');
}

// The default item has neither engine nor text, and the callback must not run at all.
TEST_F(TextLayout, NoEngineOrNoTextLaysOutNothing)
{
    Private::TextLayoutItem item;
    Recorder recorder{&engine, {}};
    Private::doTextLayout(item, {}, PlatformInterface::Rgba32(0), &Recorder::callback, nullptr, nullptr, nullptr,
                          &recorder);
    EXPECT_TRUE(recorder.glyphs.empty());
}

struct MetricsCase {
    const char *name;
    const char *text;
    std::uint8_t elide;
    int width;
    int height;
    std::uint8_t wrap;
    // Ink bounds with inclusive ends, measured from the first baseline.
    Rect bounds;
    // Fixed point with 6 fraction bits: "Hello" is 5 x 10 px = 50, and 50 x 64 = 3200.
    FixedNumber width26_6;
    int lineBreaks;
    int elided;
};

TEST_F(TextLayout, MetricsRecords)
{
    // With "wrapped", "aa bb" takes 50 of the 55 px and "cc" moves to a second line, which adds 10
    // to the bottom edge. An empty paragraph also takes a full line, so "empty middle" ends at 21.
    // With "nothing fits", 5 px is less than one glyph, so the bounds are null and the width is 0,
    // but the text still counts as elided.
    const MetricsCase cases[] = {
        {"one line", "Hello", 3, -1, -1, 0, Rect(1, -8, 49, 1), 3200, 0, 0},
        {"two paragraphs", "ab\ncd", 3, -1, -1, 0, Rect(1, -8, 19, 11), 1280, 1, 0},
        {"empty middle", "ab\n\ncd", 3, -1, -1, 0, Rect(1, -8, 19, 21), 1280, 2, 0},
        {"wrapped", "aa bb cc", 3, 55, -1, 1, Rect(1, -8, 49, 11), 3200, 1, 0},
        {"elided", "abcdefgh", 1, 55, -1, 0, Rect(1, -8, 49, 1), 3200, 0, 1},
        {"nothing fits", "abc", 1, 5, -1, 0, Rect(), 0, 0, 1},
    };
    for (const MetricsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Private::TextMetrics m = measure(String(c.text), c.elide, c.width, c.height, c.wrap);
        EXPECT_EQ(m.bounds, c.bounds);
        EXPECT_EQ(m.width, c.width26_6);
        EXPECT_EQ(m.lineBreaks, c.lineBreaks);
        EXPECT_EQ(m.elided, c.elided);
        // With null bounds no line was measured, so the font values are not compared.
        if (!m.bounds.isNull()) {
            EXPECT_EQ(m.ascent, 8);
            EXPECT_EQ(m.descent, 2);
            EXPECT_EQ(m.leading, 1);
        }
        EXPECT_EQ(m.firstParagraphRightToLeft, 0);
        EXPECT_EQ(m.hasRightToLeft, 0);
    }
}

TEST_F(TextLayout, MetricsOverflowGivesTheNullRectangle)
{
    engine.advances['W'] = 20000; // two glyphs reach past 32767 pixels
    const Private::TextMetrics wide = measure(String("WW"));
    EXPECT_EQ(wide.bounds, Rect());
    EXPECT_EQ(console(), "value overflow detected on text metrics\n");

    // The same message is expected again, so the first one has to be cleared.
    TestPlatform::instance().clearConsole();
    std::string tall;
    // The lines are 10 px apart, so the last one ends at 1 + 3299 x 10 = 32991, past the 16-bit
    // limit of 32767. Several lines lie beyond it, but the message appears once.
    for (int i = 0; i < 3300; ++i)
        tall += "a\n";
    const Private::TextMetrics m = measure(String(tall.c_str()));
    EXPECT_EQ(m.bounds, Rect());
    EXPECT_EQ(console(), "value overflow detected on text metrics\n");

    TestPlatform::instance().clearConsole();
    // Two characters per line, so this keeps 3200 lines. The bottom edge is 1 + 3199 x 10 = 31991,
    // which still fits, and the final line feed adds no height.
    const Private::TextMetrics fits = measure(String(tall.substr(0, 2 * 3200).c_str()));
    EXPECT_EQ(fits.bounds, Rect(1, -8, 9, 31991));
    EXPECT_EQ(console(), "");
}

} // namespace
} // namespace Oru::Testing
