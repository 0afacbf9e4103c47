// One line of the glyph stream: the iterator at the current position and a
// copy at the line's start, for measuring the whole line.
#pragma once

#include <cstdint>

#include "runtime/text/glyphiterator.h"

namespace Oru::Private {

class TextLine
{
public:
    // Invalid: every operation is fatal.
    TextLine() = default;
    explicit TextLine(const GlyphIterator &iterator);

    bool hasNext();
    // Fatal after the line's last glyph.
    GlyphInfo next();
    // Pixels, over the visible glyphs; computed once.
    int lineWidth();
    void checkValid() const;

    const GlyphIterator &iterator() const { return m_iterator; }

private:
    GlyphIterator m_iterator;
    GlyphIterator m_start;
    int m_width = -1;
    std::uint8_t m_ended = 0;
    std::uint8_t m_valid = 0;
};

} // namespace Oru::Private
