// Adds the line-start and line-end bits and the character-property bits to
// each glyph an iterator returns.
#pragma once

#include <cstdint>

#include "runtime/text/glyphinfo.h"

namespace Oru::Private {

struct ParagraphInfo;

struct GlyphAttributeSetter {
    std::uint32_t pending = GlyphInfo::LineStart; // bits for the next glyph
    ParagraphInfo *paragraph = nullptr;
    std::uint8_t afterBreak = 0; // inside the leading spaces of a wrapped line

    // At a paragraph start.
    void reset()
    {
        pending = GlyphInfo::LineStart;
        afterBreak = 0;
    }
    void setAttributes(GlyphInfo *glyph);
};

} // namespace Oru::Private
