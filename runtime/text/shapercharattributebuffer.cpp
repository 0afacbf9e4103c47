/*
 * Presents the slots of the shared text shaper as character properties; nothing is copied, and
 * attributes are converted from the slot flags at each read. Reads give 0 until prepareBuffer has
 * succeeded, while setAttributes writes to the slots without that check.
 */
#include "runtime/text/shapercharattributebuffer.h"

#include "runtime/text/embertextshaper.h"
#include "runtime/text/paragraphinfo.h"
#include "standins/fontkit/msunicode.h"

namespace Oru::Private {

namespace {

MsShaperSlot *slotAt(int index)
{
    EmberTextShaper *shaper = textShaper();
    MsShaperSlot *slots = shaper ? shaper->slots() : nullptr;
    if (!slots || index < 0 || index >= EmberTextShaper::SlotCount)
        return nullptr;
    return slots + index;
}

} // namespace

bool ShaperCharAttributeBuffer::prepareBuffer(const ParagraphInfo *paragraph)
{
    if (paragraph->shaped) {
        m_prepared = 1;
        return true;
    }
    if (!m_prepared) {
        EmberTextShaper *shaper = textShaper();
        // A failed fill leaves the flag at 0, so the next call tries again.
        m_prepared = shaper && shaper->prepareTextBuffer(paragraph) ? 1 : 0;
    }
    return m_prepared != 0;
}

void ShaperCharAttributeBuffer::setAttributes(int index, std::uint32_t attributes)
{
    if (!(attributes & GlyphInfo::LineBreak))
        return;
    // The bit is or-ed in, so the slot's other flags survive and a break once set cannot be taken
    // back here.
    if (MsShaperSlot *slot = slotAt(index))
        slot->flags = static_cast<std::uint16_t>(slot->flags | MS_SLOT_MANDATORY_BREAK);
}

std::uint32_t ShaperCharAttributeBuffer::attributes(int index) const
{
    if (!m_prepared)
        return 0;
    const MsShaperSlot *slot = slotAt(index);
    return slot ? glyphInfoAttributes(slot->flags) : 0;
}

void *ShaperCharAttributeBuffer::nativeBuffer()
{
    EmberTextShaper *shaper = textShaper();
    return shaper ? shaper->slots() : nullptr;
}

} // namespace Oru::Private
