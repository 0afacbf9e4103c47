// A text laid out and rendered by the UI build tools: every glyph's position
// and alpha map sit in flash, so drawing needs no font engine at run time.
#pragma once

#include <cstdint>

#include "runtime/raster/alphamap.h"

namespace Oru::Private {

// Where one glyph goes: x (only the low 16 bits count) and y are the pen
// position on the glyph's baseline; dx and dy lead to its content's top-left.
struct StaticTextGlyphOffset {
    std::int32_t x;
    std::int16_t y;
    std::int8_t dx;
    std::int8_t dy;
};

// Entries of the sparse lists, sorted by glyph index.
struct StaticTextAttribute {
    std::uint16_t glyph;
    std::int8_t attributes;
};

struct StaticTextBearing {
    std::uint16_t glyph;
    std::int8_t negativeRightBearing; // pixels
};

struct StaticTextItem {
    enum Flag : std::uint8_t {
        FirstParagraphRightToLeft = 0x1,
        AlignAtRunTime = 0x2,
    };
    // Attribute bits of the static layouts.
    enum Attribute : std::uint8_t {
        LastGlyphOfLine = 0x2,
        LeftAndRightAlignedParagraphs = 0x4, // only on an entry for glyph 0
        DirectionChanges = 0x8,              // first glyph of a paragraph turning the other way
    };

    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
    std::int32_t ascent;
    const StaticTextGlyphOffset *glyphOffsets;
    std::uint8_t flags;
    // Their data fields hold offsets from *pixelBase, not addresses.
    const AlphaMap *alphaMaps;
    const std::uintptr_t *pixelBase;
    std::int32_t textWidth;
    const StaticTextAttribute *attributes;
    const StaticTextBearing *bearings;
    std::uint16_t glyphCount;
    std::uint16_t attributeCount;
    std::uint16_t bearingCount;
    const std::int8_t *advances; // pixels, or null

    static bool hasLeftAndRightAlignedParagraphs(const StaticTextAttribute *attributes)
    {
        return attributes && attributes[0].glyph == 0 && (attributes[0].attributes & LeftAndRightAlignedParagraphs);
    }
    bool hasLeftAndRightAlignedParagraphs() const
    {
        return attributeCount != 0 && hasLeftAndRightAlignedParagraphs(attributes);
    }

    // Glyph i's alpha map with its data pointing at its pixels.
    AlphaMap alphaMap(unsigned i) const
    {
        AlphaMap map = alphaMaps[i];
        map.data = reinterpret_cast<const std::uint8_t *>(*pixelBase + reinterpret_cast<std::uintptr_t>(map.data));
        return map;
    }
};

} // namespace Oru::Private
