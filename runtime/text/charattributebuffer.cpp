/*
 * Decodes a paragraph into a table of entries on which the Unicode engine then works. The table is
 * static and allocated once, while the length and the prepared flag belong to each object.
 * Attribute calls reach the engine only after prepareBuffer has succeeded.
 */
#include "runtime/text/charattributebuffer.h"

#include <cstring>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/text/paragraphinfo.h"
#include "runtime/text/textreading.h"
#include "runtime/text/vellumunicode.h"

namespace Oru::Private {

CharAttributeBuffer::Entry *CharAttributeBuffer::m_chars = nullptr;

CharAttributeBuffer::CharAttributeBuffer()
{
    if (!m_chars) {
        m_chars = static_cast<Entry *>(oru_malloc(BufferSize));
        if (!m_chars)
            PlatformInterface::error(66, 208, BufferSize);
    }
}

bool CharAttributeBuffer::prepareBuffer(const ParagraphInfo *paragraph)
{
    // A prepared buffer is kept whichever paragraph is passed, so reset has to come before the
    // next one.
    if (m_prepared)
        return true;
    const int capacity = BufferSize / sizeof(Entry);
    if (paragraph->length < 0 || paragraph->length > capacity || !paragraph->text)
        return false;
    m_length = paragraph->length;
    std::memset(m_chars, 0, std::size_t(m_length) * sizeof(Entry));
    unsigned position = paragraph->startUnit;
    // Also stops where the text ends; entries not reached keep the zeros from the memset.
    for (int i = 0; i < m_length && position < paragraph->text->lengthField(); ++i)
        m_chars[i].character = readTextCharacter(*paragraph->text, position);
    m_prepared = 1;
    return true;
}

void CharAttributeBuffer::setAttributes(int index, std::uint32_t attributes)
{
    if (m_prepared && index >= 0 && index < m_length && oru_unicode_engine)
        oru_unicode_engine->setAttributes(this, index, attributes);
}

std::uint32_t CharAttributeBuffer::attributes(int index) const
{
    if (!m_prepared || index < 0 || index >= m_length || !oru_unicode_engine)
        return 0;
    return oru_unicode_engine->attributes(const_cast<CharAttributeBuffer *>(this), index);
}

} // namespace Oru::Private
