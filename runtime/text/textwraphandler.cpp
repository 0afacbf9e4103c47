/*
 * Finds the line breaks of a whole paragraph in one pass and writes them into its character
 * properties. A copy of the owner's iterator runs ahead, adding up the line width and saving the
 * last positions where a break would still fit. When the line overflows, the copy goes back to the
 * best saved position, the glyph before it is marked, and measuring starts again for the next
 * line. The owner itself must not have returned a glyph yet.
 */
#include "runtime/text/textwraphandler.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/charattributes.h"
#include "runtime/text/textengine.h"

namespace Oru::Private {

TextWrapHandler::TextWrapHandler(ParagraphInfo *paragraph, std::uint8_t mode, int width)
    : m_paragraph(paragraph), m_mode(mode), m_width(width), m_position(nullptr, nullptr)
{
    m_active = mode != NoWrap && width > 0 ? 1 : 0;
    // Wrap is stored as WordWrap plus the fallback flag, so the pass has only two modes to test.
    if (mode == Wrap) {
        m_mode = WordWrap;
        m_fallBackToGraphemes = 1;
    }
}

void TextWrapHandler::reset()
{
    m_position.restart();
    m_lineWidth = 0;
    m_lastFittingBreak = GlyphIterator();
    m_lastFittingGrapheme = GlyphIterator();
    m_firstOverflowingGrapheme = GlyphIterator();
}

int TextWrapHandler::getWrapIndex(const GlyphIterator &iterator) const
{
    // Without a last glyph, a pass that has already broken a line uses the count: 5 glyphs
    // returned give index 4, and none give -1, which wrapParagraph skips.
    if (iterator.hasLastGlyph())
        return iterator.lastGlyph().index;
    return m_wrapped ? iterator.glyphsReturned() - 1 : 0;
}

void TextWrapHandler::wrapParagraph(ParagraphInfo *paragraph)
{
    if (paragraph)
        m_paragraph = paragraph;
    ParagraphInfo *p = m_paragraph;
    if (!p->charAttributes)
        return;
    GlyphIterator *owner = p->owner;
    if (owner->glyphsReturned() != 0)
        PlatformInterface::error(247, 182);
    m_running = GlyphIterator(owner, GlyphIterator::ParagraphCopy);
    m_position.text = owner->text();
    m_position.engine = owner->engine();
    reset();
    m_wrapped = 0;
    // Widths are in 64ths of a pixel, so 100 pixels give a limit of 6400.
    const FixedNumber limit = 64 * m_width;
    const FontEngine *engine = owner->engine();

    // Going back to a saved break re-reads glyphs; every break moves past
    // the previous one, and this bound keeps a mistake from looping.
    long steps = 0;
    const long maxSteps = (long(p->glyphCount) + 2) * (long(p->glyphCount) + 2);
    while (m_running.hasNext() && ++steps <= maxSteps) {
        GlyphInfo g = m_running.next();
        TextEngine::updateGlyphPosition(&g, &m_position, p);
        // Spaces add no width of their own, so trailing spaces cannot push a line over the limit.
        if (g.has(GlyphInfo::Visible) && g.ucs4 != ' ')
            TextEngine::updateLineWidth(&m_lineWidth, g, engine->boundingBox(g.glyph).negativeRightBearing());

        if (m_fallBackToGraphemes && g.has(GlyphInfo::GraphemeBoundary)) {
            // The first overflowing boundary is kept as well, for a line too narrow for even one
            // cluster.
            if (m_lineWidth <= limit)
                m_lastFittingGrapheme = m_running;
            else if (!m_firstOverflowingGrapheme.isValid())
                m_firstOverflowingGrapheme = m_running;
        }
        const bool opportunity = (m_mode == WrapAnywhere && g.has(GlyphInfo::GraphemeBoundary)) ||
                                 (m_mode == WordWrap && g.has(GlyphInfo::BreakOpportunity));
        // The paragraph's last glyph is checked even without an opportunity, or an overflowing
        // last word would never be moved down.
        if (!opportunity && m_running.hasNext())
            continue;
        if (m_lineWidth < limit) {
            m_lastFittingBreak = m_running;
            continue;
        }

        if (m_lineWidth == limit) {
            // Exactly full: break here.
        } else if (m_lastFittingBreak.isValid()) {
            // Glyphs after the saved break are read again as part of the next line. With neither a
            // saved break nor the fallback, the break stays here and the long word overflows
            // whole.
            m_running = m_lastFittingBreak;
        } else if (m_fallBackToGraphemes) {
            if (m_lastFittingGrapheme.isValid())
                m_running = m_lastFittingGrapheme;
            else if (m_firstOverflowingGrapheme.isValid())
                m_running = m_firstOverflowingGrapheme;
        }

        const int index = getWrapIndex(m_running);
        if (index == -1)
            continue;
        // Never after the paragraph's last glyph.
        if (!m_running.hasNext())
            continue;
        // The index was taken before this loop, so the mark stays on the glyph before the spaces
        // and the next line starts after them.
        while (m_running.hasNext() && m_running.peekNext().ucs4 == ' ')
            m_running.next();
        // Nor before its own line break, or its end, after spaces only.
        if (!m_running.hasNext() || m_running.peekNext().has(GlyphInfo::LineBreak))
            break;
        m_wrapped = 1;
        p->charAttributes->setAttributes(index, GlyphInfo::LineBreak);
        reset();
    }
    p->wrapped = m_wrapped;
}

} // namespace Oru::Private
