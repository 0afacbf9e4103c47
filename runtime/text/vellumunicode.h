// Unicode character properties for the layout, from the font kit: the
// bidirectional class of a character and grapheme, word and line-break
// boundaries marked into a paragraph's character slots.
#pragma once

#include <cstdint>

namespace Oru::Private {

class CharAttributes;
struct ParagraphInfo;

// GlyphInfo::Attributes of a slot's kit flags: mandatory break -> line
// break, attached mark -> no kerning, grapheme boundary, break opportunity.
std::uint32_t glyphInfoAttributes(std::uint16_t slotFlags);

class VellumUnicode
{
public:
    // Where a slot of the character buffers keeps its character and flags.
    struct SlotLayout {
        std::int32_t stride;
        std::int32_t characterOffset;
        std::int32_t flagsOffset;
    };
    // The 8-byte entries of CharAttributeBuffer: character, 2 reserved
    // bytes, flags.
    static constexpr SlotLayout CharacterEntries{8, 0, 6};

    explicit VellumUnicode(SlotLayout layout = CharacterEntries) : m_layout(layout) {}

    // UAX #9 class 0 (L) to 22 (PDI); any other from the kit is fatal.
    virtual int direction(std::uint32_t ucs4) const;
    // Over the paragraph's slots of its character buffer.
    virtual void markBoundaries(ParagraphInfo *paragraph) const;
    virtual std::uint32_t attributes(CharAttributes *buffer, int index) const;
    // Only the line-break bit is kept, as a mandatory break.
    virtual void setAttributes(CharAttributes *buffer, int index, std::uint32_t attributes) const;
    virtual ~VellumUnicode();

    const SlotLayout &slotLayout() const { return m_layout; }

private:
    std::uint16_t *flagsOf(CharAttributes *buffer, int index) const;

    SlotLayout m_layout;
};

// The image's Unicode properties engine; the text statics set it.
extern VellumUnicode *oru_unicode_engine;

} // namespace Oru::Private
