// Follows the pen over the glyphs of a layout: kerning, advances, line
// starts and line heights.
#pragma once

#include <cstdint>

#include "runtime/text/glyphinfo.h"

namespace Oru::Private {

class String;

struct GlyphPositionHandler {
    GlyphPositionHandler(const String *text, const FontEngine *engine) : text(text), engine(engine) {}

    // Positions one glyph whose advance is set; starts a new line at a
    // line-start glyph past the first line.
    void processGlyph(GlyphInfo *glyph);
    // The height of a line without visible glyphs, computed once.
    int emptyLineHeight();
    // Back to the first line with the pen at 0.
    void restart();

    const String *text;
    const FontEngine *engine;
    std::uint8_t firstLine = 1;
    std::int32_t previous = 0; // previous visible glyph, 0 = none
    FixedNumber penX = 0;
    FixedNumber penY = 0; // baseline
    int cachedEmptyLineHeight = 0;
    int lineHeight = 0; // pixels; 0 at a line start
    // The empty-line height may be 0 and is still computed only once.
    std::uint8_t emptyLineHeightKnown = 0;
};

} // namespace Oru::Private
