/*
 * Places glyphs on lines by moving a 26.6 pen, and stores rounded pixel positions in each visible
 * glyph. Glyphs must arrive in text order with line marks and advances already set, since the pen,
 * the line height and the previous glyph carry over between calls.
 */
#include "runtime/text/glyphpositionhandler.h"

#include "runtime/text/textengine.h"

namespace Oru::Private {

int GlyphPositionHandler::emptyLineHeight()
{
    if (!emptyLineHeightKnown) {
        cachedEmptyLineHeight = TextEngine::defaultEmptyLineHeight(text, engine);
        emptyLineHeightKnown = 1;
    }
    return cachedEmptyLineHeight;
}

void GlyphPositionHandler::restart()
{
    firstLine = 1;
    previous = 0;
    penX = 0;
    penY = 0;
    lineHeight = 0;
}

void GlyphPositionHandler::processGlyph(GlyphInfo *glyph)
{
    if (glyph->has(GlyphInfo::LineStart) && !firstLine) {
        penX = 0;
        previous = 0;
        // The finished line's height is in whole pixels, hence the factor 64; a line without
        // visible glyphs uses the default height.
        penY += 64 * (lineHeight != 0 ? lineHeight : emptyLineHeight());
        lineHeight = 0;
    }
    if (glyph->ucs4 == 0x2029 || glyph->ucs4 == '\r') {
        // No position and no advance; a line may still end here.
        if (glyph->has(GlyphInfo::LineEnd))
            firstLine = 0;
        return;
    }
    if (glyph->has(GlyphInfo::Visible)) {
        // Kerning is rounded to whole pixels: 40 becomes 64, -20 becomes 0 and -40 becomes -64.
        if (!glyph->has(GlyphInfo::NoKerning) && previous != 0)
            penX += (engine->kerning(previous, glyph->glyph) + 32) & ~63;
        glyph->y = static_cast<std::int16_t>((penY + 32) >> 6);
        glyph->x = static_cast<std::int16_t>((penX + 32) >> 6);
        previous = glyph->glyph;
        penX += glyph->advance;
        const FontMetrics m = engine->fontMetrics(glyph->glyph);
        if (m.ascent + m.descent > lineHeight)
            lineHeight = m.ascent + m.descent;
    } else {
        previous = 0;
    }
    if (glyph->has(GlyphInfo::LineEnd))
        firstLine = 0;
}

} // namespace Oru::Private
