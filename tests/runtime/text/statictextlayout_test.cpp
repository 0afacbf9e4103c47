// Walking static text records: placements, the run-time alignment of each
// line and the broken-data check.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/text/statictextlayoutiterator.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::GlyphInfo;
using Private::StaticTextAttribute;
using Private::StaticTextBearing;
using Private::StaticTextGlyphOffset;
using Private::StaticTextItem;
using Private::StaticTextLayoutIterator;

// A record of glyphs 10 px apart with advance 10; lines end where marked.
struct Record {
    // Lays the glyphs out line by line. The attribute and bearing lists are sparse: they name just
    // the glyphs that have something to say, in rising glyph order.
    Record(int glyphs, std::vector<StaticTextAttribute> attributeList, int width, std::uint8_t flags,
           std::vector<StaticTextBearing> bearingList = {})
        : attributes(std::move(attributeList)), bearings(std::move(bearingList))
    {
        int x = 0;
        int y = 0;
        for (int i = 0; i < glyphs; ++i) {
            // The last two values are the content offsets. next() adds them, so the x values
            // expected from xs() are 1 higher than the placement.
            offsets.push_back({x, std::int16_t(y), 1, -5});
            advances.push_back(10);
            x += 10;
            for (const StaticTextAttribute &a : attributes)
                if (a.glyph == i && (a.attributes & StaticTextItem::LastGlyphOfLine)) {
                    // The marked glyph still belongs to its line; the one after it starts at x 0,
                    // 20 px lower.
                    x = 0;
                    y += 20;
                }
        }
        // Filled last, because it keeps raw pointers into the vectors and these must not grow
        // afterwards. A copied Record would still point into the buffers of the one it came from.
        // Empty lists become null pointers with a count of 0.
        item = {0,
                0,
                std::int16_t(width),
                std::int16_t(y + 20),
                15,
                offsets.data(),
                flags,
                nullptr,
                nullptr,
                width,
                attributes.empty() ? nullptr : attributes.data(),
                bearings.empty() ? nullptr : bearings.data(),
                std::uint16_t(glyphs),
                std::uint16_t(attributes.size()),
                std::uint16_t(bearings.size()),
                advances.data()};
    }

    // Collects the x of each glyph after alignment. As the tests show, 0 is left, 1 right and 2
    // centred; with set false the alignment follows the paragraph direction instead.
    std::vector<int> xs(std::uint8_t alignment, bool set, int width) const
    {
        StaticTextLayoutIterator it(&item, alignment, set, width);
        std::vector<int> out;
        while (!it.atEnd())
            out.push_back(it.next().x);
        return out;
    }

    // Storage behind the pointers in item; it has to live as long as item is walked.
    std::vector<StaticTextGlyphOffset> offsets;
    std::vector<std::int8_t> advances;
    std::vector<StaticTextAttribute> attributes;
    std::vector<StaticTextBearing> bearings;
    StaticTextItem item{};
};

TEST(StaticTextLayout, GlyphInfoReadsPlacementsAndSparseListsWithCursors)
{
    const Record r(3, {{1, 6}}, 30, 0, {{2, 3}});
    StaticTextLayoutIterator it(&r.item, 0, false, 30);
    // Each sparse list has a cursor owned by the caller. It stands on the next unread entry and
    // moves on when the glyph of that entry is asked for, so glyphs are read in rising order.
    std::uint16_t attributeCursor = 0;
    std::uint16_t bearingCursor = 0;
    EXPECT_EQ(it.glyphInfo(0, &attributeCursor).attributes, 0u);
    // The first entry belongs to glyph 1, so asking for glyph 0 finds nothing and leaves the
    // cursor in place.
    EXPECT_EQ(attributeCursor, 0);
    const GlyphInfo g = it.glyphInfo(1, &attributeCursor);
    EXPECT_EQ(g.attributes, 6u);
    EXPECT_EQ(g.x, 10);
    // Advances are stored in whole pixels and returned in 1/64 px: 10 * 64.
    EXPECT_EQ(g.advance, 640);
    EXPECT_EQ(attributeCursor, 1);
    EXPECT_EQ(it.negativeRightBearing(0, &bearingCursor), 0);
    EXPECT_EQ(it.negativeRightBearing(2, &bearingCursor), 3);
    EXPECT_EQ(bearingCursor, 1);
    // The content offsets are added to the placement.
    const GlyphInfo first = it.next();
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, -5);
}

TEST(StaticTextLayout, WithoutTheRunTimeFlagNoLineMoves)
{
    // The line leaves 70 of 100 px free, so any alignment taking effect would be plain to see.
    const Record r(3, {{2, 2}}, 100, 0);
    for (std::uint8_t a : {0, 1, 2})
        EXPECT_EQ(r.xs(a, true, 100), (std::vector<int>{1, 11, 21})) << int(a);
}

TEST(StaticTextLayout, CentringRoundsHalfPixelsRight)
{
    // Lines 30 px wide in 40 and in 41 px: 5 and 5.5 -> 6.
    const Record r(3, {{2, 2}}, 41, StaticTextItem::AlignAtRunTime);
    EXPECT_EQ(r.xs(2, true, 40), (std::vector<int>{6, 16, 26}));
    EXPECT_EQ(r.xs(2, true, 41), (std::vector<int>{7, 17, 27}));
    // Right alignment uses all the free space: 41 - 30 = 11, and 1 of content offset.
    EXPECT_EQ(r.xs(1, true, 41), (std::vector<int>{12, 22, 32}));
}

TEST(StaticTextLayout, EachLineIsMeasuredWithItsBearings)
{
    // Lines of 2 glyphs (20 px, the last reaching 3 px further) and 1 glyph.
    const Record r(3, {{1, 2}, {2, 2}}, 30, StaticTextItem::AlignAtRunTime, {{1, 3}});
    // First line: 20 + 3 = 23 px in 30 leaves 7, so it starts at 8 with the content offset. Second
    // line: 10 px leaves 20, so 21. One shared shift for both lines would be wrong for one of
    // them.
    EXPECT_EQ(r.xs(1, true, 30), (std::vector<int>{8, 18, 21}));
}

TEST(StaticTextLayout, DirectionChangeFlipsTheImplicitAlignment)
{
    // Paragraph 1 left-to-right, paragraph 2 (bit 8) right-to-left, both one
    // line of 2 glyphs in 40 px.
    const Record r(4, {{1, 2}, {2, 8}, {3, 2}}, 40, StaticTextItem::AlignAtRunTime);
    // The second paragraph has 40 - 20 = 20 px free and moves right by that much; the first stays
    // at the left.
    EXPECT_EQ(r.xs(0, false, 40), (std::vector<int>{1, 11, 21, 31}));
    // Bit 8 flips the direction and does not name one: the same attribute list now turns the
    // second paragraph back to left-to-right.
    Record rtl(4, {{1, 2}, {2, 8}, {3, 2}}, 40,
               StaticTextItem::AlignAtRunTime | StaticTextItem::FirstParagraphRightToLeft);
    EXPECT_EQ(rtl.xs(0, false, 40), (std::vector<int>{21, 31, 1, 11}));
    // An explicit alignment overrides the directions.
    EXPECT_EQ(rtl.xs(0, true, 40), (std::vector<int>{1, 11, 1, 11}));
}

TEST(StaticTextLayout, OneGlyphLineRoundsItsWidthToWholePixels)
{
    // Advance 10 and a bearing of 0: 640 / 64 = 10 px in 25 -> 15 right.
    const Record r(1, {{0, 2}}, 25, StaticTextItem::AlignAtRunTime);
    EXPECT_EQ(r.xs(1, true, 25), (std::vector<int>{16}));
}

TEST(StaticTextLayout, ANarrowerWidthThanTheLineLeavesItAtTheStart)
{
    // Mixed paragraphs aligned in an application's 15 px width: the 20 px
    // line overflows instead of halting.
    const Record r(2, {{0, 4}, {1, 2}}, 20, StaticTextItem::AlignAtRunTime);
    // Free space is 15 - 20 = -5 px, which is taken as no shift; a negative one would push the
    // start of the line out on the left.
    EXPECT_EQ(r.xs(1, true, 15), (std::vector<int>{1, 11}));
    EXPECT_EQ(r.xs(2, true, 15), (std::vector<int>{1, 11}));
}

class StaticTextLayoutDeathTest : public ::testing::Test
{
protected:
    // The threadsafe style runs the test again in a new process up to the dying statement, instead
    // of only forking.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StaticTextLayoutDeathTest, ALineWiderThanTheRecordsTextWidthIsBrokenData)
{
    Record r(3, {{2, 2}}, 30, StaticTextItem::AlignAtRunTime);
    // Changes the record alone. The 40 px passed to xs() would be wide enough, so what fails is
    // the check against the record's own text width.
    r.item.textWidth = 25;
    // The reported number is the space left over: 25 - 30 = -5.
    EXPECT_DEATH(r.xs(1, true, 40), fatalReport(187, 269) + " params: -5");
}

TEST(StaticTextLayout, LeftAndRightAlignedParagraphsAreMarkedOnGlyphZero)
{
    // Bit 4 counts on glyph 0 alone: not on a later glyph, and not when glyph 0 carries some other
    // bit. The call gets no element count, and a null list is a valid way to say there are no
    // attributes.
    const StaticTextAttribute mixed[] = {{0, 4}};
    const StaticTextAttribute later[] = {{1, 4}};
    const StaticTextAttribute plain[] = {{0, 2}};
    EXPECT_TRUE(StaticTextItem::hasLeftAndRightAlignedParagraphs(mixed));
    EXPECT_FALSE(StaticTextItem::hasLeftAndRightAlignedParagraphs(later));
    EXPECT_FALSE(StaticTextItem::hasLeftAndRightAlignedParagraphs(plain));
    EXPECT_FALSE(StaticTextItem::hasLeftAndRightAlignedParagraphs(nullptr));
}

} // namespace
} // namespace Oru::Testing
