// The layout's shared steps: attribute bits of a character, line widths,
// glyph positions, the empty-line height and the per-paragraph work.
#pragma once

#include "runtime/text/glyphinfo.h"

namespace Oru::Private {

class String;
class TextWrapHandler;
struct GlyphPositionHandler;
struct ParagraphInfo;

struct TextEngine {
    // LF: line break only; CR and U+2029: nothing; any other: visible.
    static void setAttributesFromUcs4(GlyphInfo *glyph);
    // width = max(width, advance + 64 x + negativeRightBearing).
    static void updateLineWidth(FixedNumber *width, const GlyphInfo &glyph, FixedNumber negativeRightBearing);
    // Adds the engine's advance and positions the glyph (from the shaper's
    // positions when the paragraph has them).
    static void updateGlyphPosition(GlyphInfo *glyph, GlyphPositionHandler *handler, const ParagraphInfo *paragraph);
    // The tallest font line among the text's visible characters; 0 when none.
    static int defaultEmptyLineHeight(const String *text, const FontEngine *engine);
    // Character properties, wrap marks, reordering and positions of a new
    // paragraph, before its first glyph is taken.
    static void handleParagraphChange(GlyphPositionHandler *handler, ParagraphInfo *paragraph,
                                      TextWrapHandler *wrapHandler);
};

} // namespace Oru::Private
