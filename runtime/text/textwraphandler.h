// Breaks a paragraph into lines at a width before its first glyph is
// taken, by marking line breaks in its character-property buffer.
#pragma once

#include <cstdint>

#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"

namespace Oru::Private {

class TextWrapHandler
{
public:
    enum WrapMode : std::uint8_t {
        NoWrap = 0,
        WordWrap = 1,     // at line-break opportunities
        WrapAnywhere = 2, // at grapheme-cluster boundaries
        Wrap = 3,         // as WordWrap, falling back to grapheme boundaries
    };

    // Active only for a mode other than NoWrap and a width above 0.
    TextWrapHandler(ParagraphInfo *paragraph, std::uint8_t mode, int width);

    bool isActive() const { return m_active != 0; }
    void reset();
    // Where a break after the iterator's position goes: its last non-space
    // glyph; -1 when there is none to break after.
    int getWrapIndex(const GlyphIterator &iterator) const;
    // The wrap pass over the paragraph (the handleParagraphChange step).
    void wrapParagraph(ParagraphInfo *paragraph);

private:
    ParagraphInfo *m_paragraph;
    std::uint8_t m_mode;
    int m_width; // pixels
    GlyphIterator m_running;
    GlyphIterator m_lastFittingBreak;
    GlyphIterator m_lastFittingGrapheme;
    GlyphIterator m_firstOverflowingGrapheme;
    GlyphPositionHandler m_position;
    FixedNumber m_lineWidth = 0;
    std::uint8_t m_fallBackToGraphemes = 0;
    std::uint8_t m_active = 0;
    std::uint8_t m_wrapped = 0;
};

} // namespace Oru::Private
