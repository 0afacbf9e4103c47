/*
 * Cuts one line of glyphs to a pixel width and puts an ellipsis where text was dropped.
 * resolveConfig comes first, since it works out the room beside the ellipsis; elideLine turns that
 * room into counts of glyphs to keep and skip; next then hands out the result glyph by glyph until
 * isDone. For text of several lines, currentLineNeedsEliding looks ahead for the line to cut.
 * Widths are gathered in 1/64 pixel and rounded before they meet pixel limits.
 */
#include "runtime/text/textelidehandler.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/textengine.h"
#include "runtime/text/textline.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

namespace {

int roundedAdvance(const GlyphInfo &g)
{
    return (g.advance + 32) >> 6;
}

} // namespace

template <typename Line>
TextElideHandler<Line>::TextElideHandler(const String *text, const FontEngine *engine, std::uint8_t mode,
                                         const ParagraphInfo *paragraph)
    : m_engine(engine), m_mode(mode), m_linePosition(text, engine), m_paragraph(paragraph), m_allLines(text, engine)
{
    // Fitting uses the width with the negative right bearing, while the advance alone places the
    // text that follows the ellipsis.
    if (mode != ElideNone) {
        m_ellipsisGlyph = engine->glyphIndex(Ellipsis);
        m_ellipsisAdvance = (engine->advanceForGlyph(m_ellipsisGlyph) + 32) >> 6;
        m_ellipsisWidth = m_ellipsisAdvance + ((engine->boundingBox(m_ellipsisGlyph).negativeRightBearing() + 32) >> 6);
    }
}

template <typename Line>
typename TextElideHandler<Line>::Config TextElideHandler<Line>::resolveConfig(bool multiLine, int width, int height)
{
    // A width of -1 means no limit; m_available then stays -1, which elideLine does not accept.
    if (m_mode == ElideNone || width == -1)
        return {};
    if (m_mode == ElideRight && height == 0) {
        m_done = 1;
        return {};
    }
    if (m_ellipsisWidth > width) {
        m_done = 1;
        return {};
    }
    m_available = width - m_ellipsisWidth;
    if (!multiLine)
        return {1, 0};
    // With several lines, right eliding depends on a height to check each line against; the other
    // modes get an empty config.
    if (m_mode == ElideRight)
        return {0, static_cast<std::uint8_t>(height != -1 ? 1 : 0)};
    return {};
}

// The first character of class 0, 1 or 13 outside isolates decides; without one the answer is
// false. The walk uses up a copy, not the caller's line.
template <typename Line>
bool TextElideHandler<Line>::lineIsRightToLeft(Line line) const
{
    const VellumUnicode *unicode = oru_unicode_engine;
    if (!unicode)
        return false;
    int isolates = 0;
    while (line.hasNext()) {
        const int c = unicode->direction(line.next().ucs4);
        if (c == 19 || c == 20 || c == 21) {
            ++isolates;
        } else if (c == 22) {
            if (isolates > 0)
                --isolates;
        } else if (isolates == 0) {
            if (c == 0)
                return false;
            if (c == 1 || c == 13)
                return true;
        }
    }
    return false;
}

// Sets m_line and m_linePosition before choosing a mode because elideStart consumes them; the
// other two walk copies and leave m_line at its start for next.
template <typename Line>
void TextElideHandler<Line>::elideLine(const Line &line, const GlyphPositionHandler &positionHandler)
{
    if (m_mode == ElideNone)
        PlatformInterface::error(328, 179);
    if (m_available == -1)
        PlatformInterface::error(329, 180);
    m_active = 1;
    m_line = line;
    m_linePosition = positionHandler;

    m_rightToLeft = lineIsRightToLeft(line) ? 1 : 0;
    // A right-to-left line swaps the left and right modes in m_mode itself, so next and mode() see
    // the swapped value.
    if (m_rightToLeft && m_mode == ElideLeft)
        m_mode = ElideRight;
    else if (m_rightToLeft && m_mode == ElideRight)
        m_mode = ElideLeft;

    if (m_mode == ElideRight)
        elideEnd(line, positionHandler);
    else if (m_mode == ElideLeft)
        elideStart();
    else if (m_mode == ElideMiddle)
        elideMiddle(line, positionHandler);
}

// Keeps graphemes from the start while their right edge fits. With 88 pixels free and one-glyph
// graphemes of 30, the edge goes 30, 60, 90; 90 is too wide, so m_keep is 2 and the ellipsis goes
// to m_keptWidth, 60.
template <typename Line>
void TextElideHandler<Line>::elideEnd(const Line &line, const GlyphPositionHandler &positionHandler)
{
    Line walk = line;
    GlyphPositionHandler position = positionHandler;
    FixedNumber width = 0;
    int right = 0;
    int sinceBoundary = 0;
    while (walk.hasNext()) {
        GlyphInfo g = walk.next();
        TextEngine::updateGlyphPosition(&g, &position, walk.iterator().paragraph());
        ++sinceBoundary;
        if (g.has(GlyphInfo::Visible)) {
            TextEngine::updateLineWidth(&width, g, m_engine->boundingBox(g.glyph).negativeRightBearing());
            if (((width + 32) >> 6) > m_available)
                break;
            if (g.x + roundedAdvance(g) > right)
                right = g.x + roundedAdvance(g);
        }
        // Glyphs count as kept once their grapheme is complete, so a break inside one drops its
        // earlier glyphs too.
        if (g.has(GlyphInfo::GraphemeBoundary)) {
            m_keptWidth = right;
            m_keep += sinceBoundary;
            sinceBoundary = 0;
        }
    }
}

// Consumes glyphs until the rest fits. A full width of 150 with 88 free and graphemes of 30 leaves
// 120, 90, then 60, so three go; with an ellipsis advance of 12, m_shift is 90 - 12 = 78 and a
// glyph at 90 moves to 12.
template <typename Line>
void TextElideHandler<Line>::elideStart()
{
    const int full = m_line.lineWidth();
    FixedNumber width = 0;
    int skippedRight = 0;
    while (m_line.hasNext()) {
        GlyphInfo g = m_line.next();
        TextEngine::updateGlyphPosition(&g, &m_linePosition, m_line.iterator().paragraph());
        if (g.has(GlyphInfo::Visible)) {
            TextEngine::updateLineWidth(&width, g, m_engine->boundingBox(g.glyph).negativeRightBearing());
            if (g.x + roundedAdvance(g) > skippedRight)
                skippedRight = g.x + roundedAdvance(g);
        }
        if (g.has(GlyphInfo::GraphemeBoundary) && full - ((width + 32) >> 6) <= m_available)
            break;
    }
    m_shift = skippedRight - m_ellipsisAdvance;
}

// The first walk counts graphemes that fit in the front half (head) and at the end (tail); the
// second turns them into glyph counts. Five one-glyph graphemes of 30 pixels with 88 free give
// head 1 and tail 1, so m_keep is 1 and m_skip 3.
template <typename Line>
void TextElideHandler<Line>::elideMiddle(const Line &line, const GlyphPositionHandler &positionHandler)
{
    Line walk = line;
    const int full = walk.lineWidth();
    GlyphPositionHandler position = positionHandler;
    FixedNumber width = 0;
    const int half = m_available / 2;
    int head = 0;
    // Starts at -1 because the first boundary after which the rest fits ends a skipped grapheme,
    // not a tail one.
    int tail = -1;
    int total = 0;
    int m = 0;
    while (walk.hasNext()) {
        GlyphInfo g = walk.next();
        TextEngine::updateGlyphPosition(&g, &position, walk.iterator().paragraph());
        if (g.has(GlyphInfo::Visible))
            TextEngine::updateLineWidth(&width, g, m_engine->boundingBox(g.glyph).negativeRightBearing());
        const int rounded = (width + 32) >> 6;
        const bool boundary = g.has(GlyphInfo::GraphemeBoundary);
        if (rounded < half) {
            m = rounded;
            if (boundary)
                ++head;
        } else if (boundary && full - rounded <= m_available - m) {
            ++tail;
        }
        if (boundary)
            ++total;
    }
    // Too little fits: m_keep and m_skip stay 0 and next returns the ellipsis alone.
    if (head == 0 || head + tail <= 1)
        return;
    // Both ends get the same number: head 3 and tail 1 become 2 and 2.
    const int k = head == tail ? tail : (head + tail) >> 1;

    walk = line;
    int seen = 0;
    bool keeping = true;
    while (walk.hasNext()) {
        const bool boundary = walk.next().has(GlyphInfo::GraphemeBoundary);
        if (keeping) {
            ++m_keep;
            if (boundary && ++seen == k)
                keeping = false;
            continue;
        }
        if (total - seen <= k)
            break;
        ++m_skip;
        if (boundary)
            ++seen;
    }
}

template <typename Line>
GlyphInfo TextElideHandler<Line>::ellipsisGlyph(int x)
{
    GlyphInfo g;
    g.glyph = m_ellipsisGlyph;
    g.attributes = GlyphInfo::Visible;
    // The ellipsis opens the line when nothing of it came before.
    if (!m_returnedAny)
        g.attributes |= GlyphInfo::LineStart;
    g.advance = 64 * m_ellipsisAdvance;
    g.ucs4 = Ellipsis;
    g.x = static_cast<std::int16_t>(x);
    g.y = static_cast<std::int16_t>((m_allLines.penY + 32) >> 6);
    m_ellipsisPending = 0;
    return g;
}

template <typename Line>
GlyphInfo TextElideHandler<Line>::nextLineGlyph()
{
    GlyphInfo g = m_line.next();
    TextEngine::updateGlyphPosition(&g, &m_linePosition, m_line.iterator().paragraph());
    return g;
}

template <typename Line>
GlyphInfo TextElideHandler<Line>::next()
{
    if (m_mode == ElideNone)
        PlatformInterface::error(357, 179);
    if (!m_active)
        PlatformInterface::error(358, 181);
    GlyphInfo g;
    switch (m_mode) {
    case ElideRight:
        if (m_keep > 0 && m_line.hasNext()) {
            --m_keep;
            g = nextLineGlyph();
        } else {
            m_done = 1;
            g = ellipsisGlyph(m_keptWidth);
        }
        break;
    case ElideLeft:
        if (m_ellipsisPending) {
            g = ellipsisGlyph(0);
        } else {
            g = nextLineGlyph();
            g.x = static_cast<std::int16_t>(g.x - m_shift);
        }
        // Also covers a line that elideStart used up, where the ellipsis stands alone.
        if (!m_line.hasNext())
            m_done = 1;
        break;
    case ElideMiddle:
        if (m_keep > 0 && m_line.hasNext()) {
            --m_keep;
            g = nextLineGlyph();
            if (g.x + roundedAdvance(g) > m_keptRight)
                m_keptRight = g.x + roundedAdvance(g);
        } else if (m_ellipsisPending) {
            int right = 0;
            const int skipped = m_skip;
            // Dropped glyphs still pass through the pen, to find their right edge. With
            // m_keptRight 30, an edge of 120 and an advance of 12, the shift is 78.
            for (; m_skip > 0 && m_line.hasNext(); --m_skip) {
                const GlyphInfo s = nextLineGlyph();
                if (s.x + roundedAdvance(s) > right)
                    right = s.x + roundedAdvance(s);
            }
            m_shift = right - (m_keptRight + m_ellipsisAdvance);
            g = ellipsisGlyph(m_keptRight);
            if (skipped == 0 || !m_line.hasNext())
                m_done = 1;
        } else {
            g = nextLineGlyph();
            g.x = static_cast<std::int16_t>(g.x - m_shift);
            if (!m_line.hasNext())
                m_done = 1;
        }
        break;
    default:
        PlatformInterface::error(427, 124);
    }
    m_returnedAny = 1;
    return g;
}

template <typename Line>
int TextElideHandler<Line>::lineWidth()
{
    if (!m_active)
        PlatformInterface::error(195, 181);
    return m_line.lineWidth();
}

template <typename Line>
bool TextElideHandler<Line>::currentLineNeedsEliding(GlyphIterator iterator, int height)
{
    // Computed before copying, so that copies do not compute it again.
    m_allLines.emptyLineHeight();
    GlyphPositionHandler kept = m_allLines;
    GlyphInfo peeked = iterator.peekNext();
    peeked.advance += m_engine->advanceForGlyph(peeked.glyph);
    m_allLines.processGlyph(&peeked);
    if (!peeked.has(GlyphInfo::LineStart))
        return false;
    int lineEnds = 0;
    while (iterator.hasNext()) {
        GlyphInfo g = iterator.next();
        g.advance += m_engine->advanceForGlyph(g.glyph);
        kept.processGlyph(&g);
        const int lineHeight = kept.lineHeight != 0 ? kept.lineHeight : kept.emptyLineHeight();
        if (height < ((kept.penY + 32) >> 6) + lineHeight)
            return true;
        if (g.has(GlyphInfo::LineEnd) && ++lineEnds == 2)
            break;
    }
    return false;
}

template class TextElideHandler<TextLine>;

} // namespace Oru::Private
