// One positioned glyph of the text layout.
#pragma once

#include <cstdint>

#include "runtime/text/fontengine.h"

namespace Oru::Private {

struct GlyphInfo {
    enum Attributes : std::uint32_t {
        LineBreak = 0x2,         // a line break follows (mandatory or inserted by wrapping)
        Visible = 0x4,           // has an outline or bitmap to draw
        NoKerning = 0x8,         // no kerning against the previous glyph
        GraphemeBoundary = 0x10, // a grapheme-cluster boundary follows
        LineStart = 0x20,
        LineEnd = 0x40,
        BreakOpportunity = 0x80, // a line-break opportunity follows
    };
    static constexpr std::uint32_t NoCharacter = 0xFFFE;

    // For shaped text (component font << 16) | glyph id.
    std::int32_t glyph = 0;
    std::uint32_t attributes = 0;
    FixedNumber advance = 0;
    std::uint32_t ucs4 = NoCharacter;
    std::int16_t x = 0; // pen position on the line, pixels
    std::int16_t y = 0; // baseline of the line, pixels (first line 0)
    // Character offset in an unshaped paragraph, slot of a shaped one.
    std::uint16_t index = 0;

    bool has(std::uint32_t bits) const { return (attributes & bits) != 0; }
};

} // namespace Oru::Private
