// Walks a text glyph by glyph, paragraph by paragraph: scans each
// paragraph, has it shaped where it needs it (otherwise maps characters one
// by one) and marks line starts and ends. Copied by value; no heap.
#pragma once

#include <cstdint>

#include "runtime/text/glyphattributesetter.h"
#include "runtime/text/glyphinfo.h"
#include "runtime/text/paragraphinfo.h"

namespace Oru::Private {

class CharAttributes;
class String;

class GlyphIterator
{
public:
    enum Type : std::uint8_t {
        // Holds the text shaper, resets the character buffer and calls back
        // at each new paragraph.
        Primary = 0,
        // Stops at the end of its paragraph.
        ParagraphCopy = 1,
        // Crosses into the following paragraphs without shaping them and
        // without callbacks.
        CrossingCopy = 2,
    };
    using ParagraphChangedCallback = void (*)(ParagraphInfo *paragraph, void *userData);

    // Invalid and empty.
    GlyphIterator() = default;
    // A primary iterator; it holds the text shaper until destroyed.
    GlyphIterator(const String *text, const FontEngine *engine, CharAttributes *charAttributes,
                  ParagraphInfo *paragraph);
    GlyphIterator(const GlyphIterator *other, Type type);
    // Copies never hold the shaper.
    GlyphIterator(const GlyphIterator &other);
    GlyphIterator &operator=(const GlyphIterator &other);
    ~GlyphIterator();

    bool hasNext();
    GlyphInfo next();
    // The next glyph without advancing; an empty glyph at the paragraph end.
    GlyphInfo peekNext() const;

    void setParagraphChangedCallback(ParagraphChangedCallback callback, void *userData)
    {
        m_callback = callback;
        m_userData = userData;
    }

    bool isValid() const { return m_valid != 0; }
    Type type() const { return m_type; }
    int glyphsReturned() const { return m_returned; }
    // The last glyph returned from this paragraph that is neither a space
    // nor a line feed.
    bool hasLastGlyph() const { return m_hasLast != 0; }
    const GlyphInfo &lastGlyph() const { return m_last; }
    ParagraphInfo *paragraph() const
    {
        return m_ownsParagraph ? const_cast<ParagraphInfo *>(&m_ownParagraph) : m_paragraph;
    }
    const String *text() const { return m_text; }
    const FontEngine *engine() const { return m_engine; }

private:
    void copyFrom(const GlyphIterator &other);
    void releaseShaper();
    void startParagraph(const ParagraphInfo &fresh);

    const String *m_text = nullptr;
    const FontEngine *m_engine = nullptr;
    Type m_type = Primary;
    int m_returned = 0;
    int m_nextOffset = 0;    // characters
    unsigned m_nextUnit = 0; // the same place as a string position
    int m_textLength = 0;    // characters
    GlyphInfo m_last;
    std::uint8_t m_hasLast = 0;
    ParagraphChangedCallback m_callback = nullptr;
    void *m_userData = nullptr;
    std::uint8_t m_started = 0;
    std::uint8_t m_valid = 0;
    std::uint8_t m_holdsShaper = 0;
    GlyphAttributeSetter m_setter;
    CharAttributes *m_charAttributes = nullptr;
    ParagraphInfo *m_paragraph = nullptr;
    // A crossing copy keeps the paragraphs it enters to itself, so that the
    // pass's own paragraph is not overwritten.
    std::uint8_t m_ownsParagraph = 0;
    ParagraphInfo m_ownParagraph;
};

} // namespace Oru::Private
