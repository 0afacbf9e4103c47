// Shortens one line of the glyph stream with an ellipsis (U+2026) at its
// start, end or middle, and stops the layout after it.
#pragma once

#include <cstdint>

#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"

namespace Oru::Private {

class String;

template <typename Line>
class TextElideHandler
{
public:
    enum Elide : std::uint8_t { ElideLeft = 0, ElideRight = 1, ElideMiddle = 2, ElideNone = 3 };
    struct Config {
        std::uint8_t elideFirstLine = 0;
        std::uint8_t checkEachLine = 0; // against the height
    };
    static constexpr std::uint32_t Ellipsis = 0x2026;

    TextElideHandler(const String *text, const FontEngine *engine, std::uint8_t mode, const ParagraphInfo *paragraph);

    Config resolveConfig(bool multiLine, int width, int height);
    void elideLine(const Line &line, const GlyphPositionHandler &positionHandler);
    // The elided line's kept glyphs and the ellipsis.
    GlyphInfo next();
    int lineWidth();
    // The next line is the last one that fits the height.
    bool currentLineNeedsEliding(GlyphIterator iterator, int height);

    bool isDone() const { return m_done != 0; }
    bool isActive() const { return m_active != 0; }
    std::uint8_t mode() const { return m_mode; }
    int keptWidth() const { return m_keptWidth; }
    int ellipsisWidth() const { return m_ellipsisWidth; }
    int shift() const { return m_shift; }

private:
    GlyphInfo ellipsisGlyph(int x);
    GlyphInfo nextLineGlyph();
    bool lineIsRightToLeft(Line line) const;
    void elideEnd(const Line &line, const GlyphPositionHandler &positionHandler);
    void elideStart();
    void elideMiddle(const Line &line, const GlyphPositionHandler &positionHandler);

    const FontEngine *m_engine;
    std::uint8_t m_mode;
    std::int32_t m_ellipsisGlyph = 0;
    int m_ellipsisWidth = 0;   // pixels, advance and negative right bearing
    int m_ellipsisAdvance = 0; // pixels
    int m_available = -1;      // pixels for text beside the ellipsis
    std::uint8_t m_rightToLeft = 0;
    std::uint8_t m_ellipsisPending = 1;
    int m_keep = 0; // glyphs before the ellipsis
    int m_skip = 0; // glyphs after it
    int m_shift = 0;
    std::uint8_t m_done = 0;
    std::uint8_t m_active = 0;
    Line m_line;
    GlyphPositionHandler m_linePosition;
    const ParagraphInfo *m_paragraph;
    GlyphPositionHandler m_allLines; // the pen over every line, for the height
    int m_keptWidth = 0;
    int m_keptRight = 0;
    std::uint8_t m_returnedAny = 0;
};

} // namespace Oru::Private
