/*
 * Marks where lines start and end by carrying the line-start bit in pending from one glyph to the
 * next. Glyphs must therefore pass through in order, one call each, with reset at every paragraph
 * start.
 */
#include "runtime/text/glyphattributesetter.h"

#include "runtime/text/charattributes.h"
#include "runtime/text/paragraphinfo.h"

namespace Oru::Private {

void GlyphAttributeSetter::setAttributes(GlyphInfo *glyph)
{
    glyph->attributes |= pending;
    pending = 0;
    if (paragraph->charAttributes) {
        glyph->attributes |= paragraph->charAttributes->attributes(glyph->index);
        if (paragraph->wrapped) {
            if (glyph->has(GlyphInfo::LineBreak)) {
                afterBreak = 1;
            } else if (afterBreak) {
                // A wrapped line starts at its first non-space glyph.
                if (glyph->ucs4 == ' ') {
                    // The space is hidden and hands its line-start bit on, so the first non-space
                    // glyph after the break receives it.
                    glyph->attributes &= ~std::uint32_t(GlyphInfo::Visible);
                    if (glyph->has(GlyphInfo::LineStart)) {
                        glyph->attributes &= ~std::uint32_t(GlyphInfo::LineStart);
                        pending |= GlyphInfo::LineStart;
                    }
                } else {
                    afterBreak = 0;
                }
            }
        }
    }
    // Tested after the character bits are merged, since they can add the break.
    if (glyph->has(GlyphInfo::LineBreak) || paragraph->glyphCount == glyph->index + 1) {
        pending |= GlyphInfo::LineStart;
        glyph->attributes |= GlyphInfo::LineEnd;
    }
}

} // namespace Oru::Private
