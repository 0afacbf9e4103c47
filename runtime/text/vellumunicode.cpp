/*
 * Connects the layout to the font kit's Unicode functions. Boundaries are marked by the kit
 * directly in the paragraph's character buffer, and later reads and writes find the same flags
 * through the slot layout given at construction. That layout therefore has to match the buffer
 * passed in.
 */
#include "runtime/text/vellumunicode.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/charattributes.h"
#include "runtime/text/glyphinfo.h"
#include "runtime/text/paragraphinfo.h"
#include "standins/fontkit/msunicode.h"

namespace Oru::Private {

VellumUnicode *oru_unicode_engine = nullptr;

std::uint32_t glyphInfoAttributes(std::uint16_t slotFlags)
{
    std::uint32_t a = 0;
    if (slotFlags & MS_SLOT_MANDATORY_BREAK)
        a |= GlyphInfo::LineBreak;
    if (slotFlags & 0x8000)
        a |= GlyphInfo::NoKerning;
    if (slotFlags & MS_SLOT_GRAPHEME_BOUNDARY)
        a |= GlyphInfo::GraphemeBoundary;
    if (slotFlags & MS_SLOT_BREAK_OPPORTUNITY)
        a |= GlyphInfo::BreakOpportunity;
    return a;
}

VellumUnicode::~VellumUnicode() = default;

int VellumUnicode::direction(std::uint32_t ucs4) const
{
    const std::int32_t c = MsUnicode_bidiClass(ucs4);
    // The unsigned cast lets one comparison reject negative values too: -1 becomes 4294967295,
    // which is above 22.
    if (static_cast<std::uint32_t>(c) > 22)
        PlatformInterface::error(114, 109, c);
    return c;
}

void VellumUnicode::markBoundaries(ParagraphInfo *paragraph) const
{
    if (!paragraph->charAttributes)
        return;
    // The buffers hold at most one capped paragraph.
    int count = paragraph->length;
    if (count > MAX_PARAGRAPH_SIZE)
        count = MAX_PARAGRAPH_SIZE;
    if (count <= 0)
        return;
    // The kit gets the buffer's address, stride and offsets instead of a copy, so its results land
    // in the slots themselves.
    MsUnicodeSlots slots{paragraph->charAttributes->nativeBuffer(), count, m_layout.stride, m_layout.characterOffset,
                         m_layout.flagsOffset};
    if (slots.base)
        MsUnicode_markBoundaries(&slots);
}

std::uint16_t *VellumUnicode::flagsOf(CharAttributes *buffer, int index) const
{
    auto *base = static_cast<unsigned char *>(buffer->nativeBuffer());
    if (!base)
        return nullptr;
    // With CharacterEntries, the flags of index 3 are at byte 3 * 8 + 6 = 30. The index is not
    // checked against the buffer's length, so callers must keep it in range.
    return reinterpret_cast<std::uint16_t *>(base + index * m_layout.stride + m_layout.flagsOffset);
}

std::uint32_t VellumUnicode::attributes(CharAttributes *buffer, int index) const
{
    const std::uint16_t *flags = flagsOf(buffer, index);
    return flags ? glyphInfoAttributes(*flags) : 0;
}

void VellumUnicode::setAttributes(CharAttributes *buffer, int index, std::uint32_t attributes) const
{
    if (!(attributes & GlyphInfo::LineBreak))
        return;
    // The OR keeps the boundary flags already marked in the slot; without a native buffer the call
    // does nothing.
    if (std::uint16_t *flags = flagsOf(buffer, index))
        *flags = static_cast<std::uint16_t>(*flags | MS_SLOT_MANDATORY_BREAK);
}

} // namespace Oru::Private
