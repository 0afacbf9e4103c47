/*
 * Prepares paragraphs and places glyphs for the layout. handleParagraphChange may have a
 * paragraph's glyph positions computed up front; updateGlyphPosition then takes ready positions or
 * falls back to the running pen, and updateLineWidth gathers the line's right edge from the
 * result. Advances are in 1/64 pixel, positions in whole pixels.
 */
#include "runtime/text/textengine.h"

#include "runtime/text/charattributes.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/paragraphinfo.h"
#include "runtime/text/textreading.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/textwraphandler.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

namespace {

bool visibleCharacter(std::uint32_t c)
{
    return c != '\n' && c != '\r' && c != 0x2029;
}

} // namespace

void TextEngine::setAttributesFromUcs4(GlyphInfo *glyph)
{
    if (glyph->ucs4 == '\n')
        glyph->attributes |= GlyphInfo::LineBreak;
    else if (visibleCharacter(glyph->ucs4))
        glyph->attributes |= GlyphInfo::Visible;
}

// Takes the maximum, not a sum, because x already holds the glyph's place: advance 640 at x 5
// gives 640 + 320 = 960, or 15 pixels.
void TextEngine::updateLineWidth(FixedNumber *width, const GlyphInfo &glyph, FixedNumber negativeRightBearing)
{
    const FixedNumber right = glyph.advance + 64 * glyph.x + negativeRightBearing;
    if (right > *width)
        *width = right;
}

// Must run once per glyph, as the advance is added to what the glyph already has. With ready
// positions the pen in handler does not move.
void TextEngine::updateGlyphPosition(GlyphInfo *glyph, GlyphPositionHandler *handler, const ParagraphInfo *paragraph)
{
    glyph->advance += handler->engine->advanceForGlyph(glyph->glyph);
    if (paragraph && paragraph->positions) {
        const PlatformInterface::Point p = paragraph->positions[glyph->index];
        glyph->x = p.x;
        glyph->y = p.y;
        return;
    }
    handler->processGlyph(glyph);
}

int TextEngine::defaultEmptyLineHeight(const String *text, const FontEngine *engine)
{
    int height = 0;
    for (unsigned position = 0; position < text->lengthField();) {
        // Moves position past the character, which is what ends the loop.
        const char32_t c = readTextCharacter(*text, position);
        if (!visibleCharacter(c))
            continue;
        const FontMetrics m = engine->fontMetrics(engine->glyphIndex(c));
        if (m.ascent + m.descent > height)
            height = m.ascent + m.descent;
    }
    return height;
}

void TextEngine::handleParagraphChange(GlyphPositionHandler *handler, ParagraphInfo *paragraph,
                                       TextWrapHandler *wrapHandler)
{
    if (paragraph->empty || paragraph->fallback)
        return;
    // prepareBuffer runs for shaped paragraphs too; they skip markBoundaries alone.
    if (paragraph->charAttributes && paragraph->charAttributes->prepareBuffer(paragraph) && !paragraph->shaped) {
        if (VellumUnicode *unicode = oru_unicode_engine)
            unicode->markBoundaries(paragraph);
    }
    if (wrapHandler && wrapHandler->isActive() && paragraph->charAttributes)
        wrapHandler->wrapParagraph(paragraph);
    // A paragraph whose reordering fails gets no positions here.
    if (paragraph->shaped) {
        TextShapingEngine *shaper = currentTextShaper();
        if (shaper && (!paragraph->needsReordering || shaper->bidiReorder(paragraph)))
            shaper->calculateGlyphPositions(handler, paragraph);
    }
}

} // namespace Oru::Private
