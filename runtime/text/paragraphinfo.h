// The paragraph a glyph iterator is walking.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"

namespace Oru::Private {

class CharAttributes;
class FontEngine;
class GlyphIterator;
class String;

// Paragraphs are capped so that the character buffers have a fixed size.
inline constexpr int MAX_PARAGRAPH_SIZE = 100;

struct ParagraphInfo {
    enum Direction : std::uint32_t { RightToLeft = 1 };

    const FontEngine *engine = nullptr;
    std::uint8_t shaped = 0;
    std::uint8_t needsReordering = 0;
    std::uint32_t direction = 0;
    std::uint8_t empty = 1;         // the line break alone
    std::uint8_t fallback = 0;      // drawn with placeholder glyphs
    std::uint8_t endsWithBreak = 0; // its last character is a line feed
    const String *text = nullptr;
    int start = 0;  // characters
    int length = 0; // characters, its line break included
    std::uint8_t wrapped = 0;
    int glyphCount = 0;
    // One per glyph slot when the shaper positions the glyphs.
    const PlatformInterface::Point *positions = nullptr;
    CharAttributes *charAttributes = nullptr;
    GlyphIterator *owner = nullptr;
    int number = 0; // from 1 in each pass
    // Where the paragraph starts as a string position, so that its
    // characters are read without walking the text from its start.
    unsigned startUnit = 0;

    bool isRightToLeft() const { return (direction & RightToLeft) != 0; }
};

} // namespace Oru::Private
