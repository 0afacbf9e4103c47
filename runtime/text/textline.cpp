/*
 * Walks one line of glyphs and measures it without disturbing the walk. The constructor keeps two
 * copies of the iterator: next() advances one until a glyph carries LineEnd, while lineWidth()
 * runs over a further copy of the other, so it can be called at any point of the walk.
 */
#include "runtime/text/textline.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/textengine.h"

namespace Oru::Private {

TextLine::TextLine(const GlyphIterator &iterator) : m_iterator(iterator), m_start(iterator)
{
    m_start.hasNext();
    m_valid = 1;
}

void TextLine::checkValid() const
{
    if (!m_valid)
        PlatformInterface::error(490, 196);
}

bool TextLine::hasNext()
{
    checkValid();
    // Once the line has ended, the iterator is not asked, so it does not run on into the next
    // line.
    return !m_ended && m_iterator.hasNext();
}

GlyphInfo TextLine::next()
{
    checkValid();
    if (m_ended)
        PlatformInterface::error(453, 195);
    const GlyphInfo glyph = m_iterator.next();
    if (glyph.has(GlyphInfo::LineEnd))
        m_ended = 1;
    return glyph;
}

int TextLine::lineWidth()
{
    checkValid();
    if (m_width >= 0)
        return m_width;
    GlyphIterator it(m_start);
    GlyphPositionHandler handler(it.text(), it.engine());
    FixedNumber width = 0;
    while (it.hasNext()) {
        GlyphInfo g = it.next();
        TextEngine::updateGlyphPosition(&g, &handler, it.paragraph());
        if (g.has(GlyphInfo::Visible))
            TextEngine::updateLineWidth(&width, g, it.engine()->boundingBox(g.glyph).negativeRightBearing());
        if (g.has(GlyphInfo::LineBreak))
            break;
    }
    // Rounded to the nearest pixel, so 100 / 64 becomes 2; a stored value of 0 or more marks the
    // width as known.
    m_width = (width + 32) >> 6;
    return m_width;
}

} // namespace Oru::Private
