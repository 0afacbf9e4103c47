/*
 * Steps through a text one paragraph at a time, with hasNext opening each paragraph and next
 * returning its glyphs. A paragraph is read in one of three ways: from the shaper, character by
 * character through the engine, or as placeholder glyphs when it is too long or shaping fails.
 * Each glyph then passes through the attribute setter, whose state belongs to the iterator. Call
 * hasNext before each next, because next relies on an open paragraph and does not check for the
 * end.
 */
#include "runtime/text/glyphiterator.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/charattributes.h"
#include "runtime/text/textengine.h"
#include "runtime/text/textreading.h"
#include "runtime/text/textshapingengine.h"

namespace Oru::Private {

GlyphIterator::GlyphIterator(const String *text, const FontEngine *engine, CharAttributes *charAttributes,
                             ParagraphInfo *paragraph)
    : m_text(text), m_engine(engine), m_type(Primary), m_textLength(textCharacterCount(*text)), m_valid(1),
      m_charAttributes(charAttributes), m_paragraph(paragraph)
{
    m_setter.paragraph = paragraph;
    if (TextShapingEngine *shaper = currentTextShaper())
        m_holdsShaper = shaper->acquireIterator(this) ? 1 : 0;
}

GlyphIterator::GlyphIterator(const GlyphIterator *other, Type type)
{
    copyFrom(*other);
    // Set after copyFrom, which would otherwise leave its own choice of type in place.
    m_type = type;
}

GlyphIterator::GlyphIterator(const GlyphIterator &other)
{
    copyFrom(other);
}

GlyphIterator &GlyphIterator::operator=(const GlyphIterator &other)
{
    if (this != &other) {
        // Must come before copyFrom, which clears m_holdsShaper and would lose the hold without
        // releasing it.
        releaseShaper();
        copyFrom(other);
    }
    return *this;
}

void GlyphIterator::copyFrom(const GlyphIterator &other)
{
    m_text = other.m_text;
    m_engine = other.m_engine;
    // A plain copy of a primary iterator is limited to the current paragraph, so it neither shapes
    // text nor runs callbacks.
    m_type = other.m_type == Primary ? ParagraphCopy : other.m_type;
    m_returned = other.m_returned;
    m_nextOffset = other.m_nextOffset;
    m_nextUnit = other.m_nextUnit;
    m_textLength = other.m_textLength;
    m_last = other.m_last;
    m_hasLast = other.m_hasLast;
    m_callback = other.m_callback;
    m_userData = other.m_userData;
    m_started = other.m_started;
    m_valid = other.m_valid;
    m_holdsShaper = 0;
    m_setter = other.m_setter;
    m_charAttributes = other.m_charAttributes;
    m_paragraph = other.m_paragraph;
    m_ownsParagraph = other.m_ownsParagraph;
    m_ownParagraph = other.m_ownParagraph;
    // The setter came over pointing at the other iterator's paragraph, which may be embedded in
    // that object. It is pointed at this one's, once the ownership fields are in place.
    m_setter.paragraph = paragraph();
}

GlyphIterator::~GlyphIterator()
{
    releaseShaper();
}

void GlyphIterator::releaseShaper()
{
    if (m_holdsShaper) {
        m_holdsShaper = 0;
        if (TextShapingEngine *shaper = currentTextShaper())
            shaper->releaseIterator(this);
    }
}

// Not a pure query: at the end of a paragraph it scans and opens the next one, which resets the
// glyph count and the last glyph.
bool GlyphIterator::hasNext()
{
    m_started = 1;
    if (!m_valid)
        return false;
    ParagraphInfo *current = paragraph();
    if (current && m_returned < current->glyphCount)
        return true;
    if (m_nextOffset >= m_textLength || m_type == ParagraphCopy)
        return false;

    // Scan: up to and including the first LF, or a CR immediately followed
    // by LF. A CR on its own is an ordinary character.
    ParagraphInfo fresh;
    fresh.engine = m_engine;
    fresh.text = m_text;
    fresh.start = m_nextOffset;
    fresh.startUnit = m_nextUnit;
    fresh.charAttributes = m_type == Primary ? m_charAttributes : nullptr;
    fresh.owner = this;
    fresh.number = (current ? current->number : 0) + 1;
    unsigned unit = m_nextUnit;
    int length = 0;
    char32_t first = 0;
    char32_t last = 0;
    // The scan moves a local position, so m_nextUnit still marks the paragraph start for the cases
    // that read characters one by one.
    while (unit < m_text->lengthField()) {
        last = readTextCharacter(*m_text, unit);
        if (length++ == 0)
            first = last;
        if (last == '\n')
            break;
    }
    fresh.length = length;
    fresh.endsWithBreak = last == '\n' ? 1 : 0;
    // Empty means nothing but the break itself, a lone LF or CR LF; such a paragraph is not sent
    // to the shaper.
    fresh.empty = (length == 1 && last == '\n') || (length == 2 && first == '\r' && last == '\n') ? 1 : 0;

    TextShapingEngine *shaper = currentTextShaper();
    if (length > MAX_PARAGRAPH_SIZE) {
        // Copies scan paragraphs the primary iterator reports itself.
        if (m_type == Primary)
            PlatformInterface::log("error: paragraph size: %d, while MAX_PARAGRAPH_SIZE is: %d\n", length,
                                   MAX_PARAGRAPH_SIZE);
        // The position skips the whole paragraph at once, because next does not move it for
        // placeholder or shaped glyphs. A paragraph of 3 characters at offset 10 moves it to 13
        // here.
        m_nextOffset += length;
        m_nextUnit = unit;
        fresh.glyphCount = length;
        fresh.fallback = 1;
    } else if (m_type != Primary || fresh.empty || !shaper || !shaper->isShapingNeeded(&fresh)) {
        // Here the position stays at the paragraph start, and next advances it with each character
        // it maps.
        fresh.glyphCount = length;
    } else if (shaper->shapeText(&fresh, TextShapingEngine::DirectionFromText)) {
        if (fresh.glyphCount < 1)
            PlatformInterface::error(340, 161, fresh.glyphCount);
        m_nextOffset += length;
        m_nextUnit = unit;
        fresh.shaped = 1;
    } else {
        m_nextOffset += length;
        m_nextUnit = unit;
        fresh.glyphCount = length;
        fresh.fallback = 1;
    }
    startParagraph(fresh);

    // Runs after startParagraph, so the callback sees the new paragraph in place and the character
    // buffer already reset.
    if (m_type == Primary) {
        if (m_charAttributes)
            m_charAttributes->reset();
        if (m_callback)
            m_callback(paragraph(), m_userData);
    }
    return true;
}

void GlyphIterator::startParagraph(const ParagraphInfo &fresh)
{
    if (m_type == CrossingCopy) {
        // A crossing copy never writes the pass's paragraph.
        m_ownParagraph = fresh;
        m_ownsParagraph = 1;
    } else {
        *m_paragraph = fresh;
    }
    m_setter.paragraph = paragraph();
    m_setter.reset();
    m_returned = 0;
    m_last = GlyphInfo();
    m_hasLast = 0;
}

GlyphInfo GlyphIterator::next()
{
    ParagraphInfo *p = paragraph();
    GlyphInfo glyph;
    glyph.index = static_cast<std::uint16_t>(m_returned);
    ++m_returned;
    if (p->fallback) {
        glyph.glyph = m_engine->placeholderGlyphIndex();
        glyph.attributes = GlyphInfo::Visible;
        // Only the paragraph's own line feed breaks the line; the last
        // paragraph of a text may end without one.
        if (m_returned == p->glyphCount && p->endsWithBreak)
            glyph.attributes |= GlyphInfo::LineBreak;
    } else if (p->shaped) {
        const int index = glyph.index;
        // The shaper's glyph replaces the whole structure, including the index set above, which is
        // why the index is saved first.
        glyph = currentTextShaper()->glyphInfo(index);
    } else {
        const char32_t c = m_nextUnit < m_text->lengthField() ? readTextCharacter(*m_text, m_nextUnit) : 0;
        ++m_nextOffset;
        glyph.glyph = m_engine->glyphIndex(c);
        glyph.ucs4 = c;
        TextEngine::setAttributesFromUcs4(&glyph);
    }
    m_setter.paragraph = p;
    m_setter.setAttributes(&glyph);
    // Spaces and line feeds are passed over, so m_last stays at the last glyph with other content.
    if (glyph.ucs4 != ' ' && glyph.ucs4 != '\n') {
        m_last = glyph;
        m_hasLast = 1;
    }
    return glyph;
}

GlyphInfo GlyphIterator::peekNext() const
{
    // The copy carries the position and the setter's pending bits, so the glyph gets its
    // line-start mark while this iterator's own state stays put.
    GlyphIterator copy(this, ParagraphCopy);
    if (copy.hasNext())
        return copy.next();
    return GlyphInfo();
}

} // namespace Oru::Private
