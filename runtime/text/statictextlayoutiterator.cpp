/*
 * Replays a prebuilt text record, one glyph per next() call. Placements are indexed directly, but
 * attributes and bearings are sparse sorted lists read through cursors that only move forward, so
 * glyphs must be taken in order. Where alignment is left to run time, the first glyph of a line
 * triggers a scan to the line's end for its width, and the resulting offset serves the whole line.
 * atEnd() must be false before each next().
 */
#include "runtime/text/statictextlayoutiterator.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/textengine.h"

namespace Oru::Private {

StaticTextLayoutIterator::StaticTextLayoutIterator(const StaticTextItem *item, std::uint8_t alignment,
                                                   bool alignmentSet, int width)
    : m_item(item), m_explicitAlignment(alignment), m_alignmentSet(alignmentSet ? 1 : 0), m_width(width),
      m_direction(item->flags & StaticTextItem::FirstParagraphRightToLeft)
{
}

GlyphInfo StaticTextLayoutIterator::glyphInfo(std::uint16_t index, std::uint16_t *attributeCursor) const
{
    GlyphInfo g;
    const StaticTextGlyphOffset &placement = m_item->glyphOffsets[index];
    g.x = static_cast<std::int16_t>(placement.x);
    g.y = placement.y;
    if (*attributeCursor < m_item->attributeCount && m_item->attributes[*attributeCursor].glyph == index) {
        g.attributes = static_cast<std::uint8_t>(m_item->attributes[*attributeCursor].attributes);
        ++*attributeCursor;
    }
    // Pixels become 26.6 units: an advance of 9 is stored as 576.
    g.advance = m_item->advances ? 64 * m_item->advances[index] : 0;
    return g;
}

int StaticTextLayoutIterator::negativeRightBearing(std::uint16_t index, std::uint16_t *bearingCursor) const
{
    if (*bearingCursor < m_item->bearingCount && m_item->bearings[*bearingCursor].glyph == index)
        return m_item->bearings[(*bearingCursor)++].negativeRightBearing;
    return 0;
}

FixedNumber StaticTextLayoutIterator::lineWidth(const GlyphInfo &g, int bearing) const
{
    FixedNumber w = 0;
    TextEngine::updateLineWidth(&w, g, 64 * bearing);
    // A line of a single glyph is rounded to whole pixels: 100 becomes 132 & ~63 = 128, which is 2
    // pixels.
    if (g.has(StaticTextItem::LastGlyphOfLine))
        return (w + 32) & ~63;
    // The scan works on copies, or it would use up the entries that next() still needs for the
    // following glyphs.
    std::uint16_t attributeCursor = m_attributeCursor;
    std::uint16_t bearingCursor = m_bearingCursor;
    for (unsigned i = m_index + 1u; i < m_item->glyphCount; ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        const GlyphInfo next = glyphInfo(index, &attributeCursor);
        TextEngine::updateLineWidth(&w, next, 64 * negativeRightBearing(index, &bearingCursor));
        if (next.has(StaticTextItem::LastGlyphOfLine))
            break;
    }
    return w;
}

int StaticTextLayoutIterator::alignmentOffset(int alignment, FixedNumber lineWidth) const
{
    if (alignment != 1 && alignment != 2)
        return 0;
    // Wider than the record's own widest line: the compiled data is broken.
    const int inRecord = 64 * m_item->textWidth - lineWidth;
    if (inRecord < 0)
        PlatformInterface::error(269, 187, (inRecord + 32) >> 6);
    // Wider than a narrower width the application gave the item: the line
    // overflows from the start, as a Text's does.
    const int e = 64 * m_width - lineWidth;
    if (e < 0)
        return 0;
    // A line of 40 pixels in a width of 100 leaves e = 6400 - 2560 = 3840: right alignment moves
    // it by 60 pixels, centring by 30.
    return alignment == 1 ? e : e / 2;
}

GlyphInfo StaticTextLayoutIterator::next()
{
    GlyphInfo g = glyphInfo(m_index, &m_attributeCursor);
    const int bearing = negativeRightBearing(m_index, &m_bearingCursor);

    int alignment = m_explicitAlignment;
    if (!m_alignmentSet) {
        // The direction is 0 or 1 and doubles as the alignment code, so a right-to-left paragraph
        // is aligned right. The flip comes before the line is measured, so the paragraph's first
        // line already uses it.
        if (g.has(StaticTextItem::DirectionChanges))
            m_direction ^= 1;
        alignment = m_direction;
    }
    if (alignment != 0 && (m_item->flags & StaticTextItem::AlignAtRunTime)) {
        if (m_lineStartPending) {
            m_lineOffset = alignmentOffset(alignment, lineWidth(g, bearing));
            m_lineStartPending = 0;
        }
        // Rounds to the nearest pixel: 1952, which is 30.5 pixels, gives 1984 >> 6 = 31.
        g.x = static_cast<std::int16_t>(g.x + ((m_lineOffset + 32) >> 6));
        if (g.has(StaticTextItem::LastGlyphOfLine))
            m_lineStartPending = 1;
    }
    // The content offset is added last, so that lineWidth gets this glyph at its pen position,
    // like the ones it scans ahead.
    const StaticTextGlyphOffset &placement = m_item->glyphOffsets[m_index];
    g.x = static_cast<std::int16_t>(g.x + placement.dx);
    g.y = static_cast<std::int16_t>(g.y + placement.dy);
    ++m_index;
    return g;
}

} // namespace Oru::Private
