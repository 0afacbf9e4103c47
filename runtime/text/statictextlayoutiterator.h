// Walks a static text record glyph by glyph, giving the same glyph values as
// the run-time layout plus the one decision left to run time: where each
// line sits inside the width it is aligned in.
#pragma once

#include <cstdint>

#include "runtime/text/glyphinfo.h"
#include "runtime/text/statictextitem.h"

namespace Oru::Private {

class StaticTextLayoutIterator
{
public:
    // alignment: 1 right, 2 centre, else left; used when alignmentSet,
    // otherwise each paragraph follows its direction.
    StaticTextLayoutIterator(const StaticTextItem *item, std::uint8_t alignment, bool alignmentSet, int width);

    GlyphInfo glyphInfo(std::uint16_t index, std::uint16_t *attributeCursor) const;
    int negativeRightBearing(std::uint16_t index, std::uint16_t *bearingCursor) const;
    // The next glyph with its line's alignment and its content offset added.
    GlyphInfo next();
    bool atEnd() const { return m_index >= m_item->glyphCount; }
    std::uint16_t index() const { return m_index; }

private:
    // The line starting at the current glyph g, in 26.6.
    FixedNumber lineWidth(const GlyphInfo &g, int bearing) const;
    int alignmentOffset(int alignment, FixedNumber lineWidth) const;

    std::uint16_t m_index = 0;
    const StaticTextItem *m_item;
    int m_lineOffset = 0; // 26.6
    std::uint8_t m_lineStartPending = 1;
    std::uint8_t m_explicitAlignment;
    std::uint8_t m_alignmentSet;
    int m_width;
    std::uint8_t m_direction;
    std::uint16_t m_attributeCursor = 0;
    std::uint16_t m_bearingCursor = 0;
};

} // namespace Oru::Private
