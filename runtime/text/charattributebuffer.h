// The character-property buffer of builds without the kit's shaper: the
// paragraph's characters in 100 entries of 8 bytes (character, 2 reserved
// bytes, 16-bit kit flags), which the Unicode engine reads and writes.
#pragma once

#include <cstdint>

#include "runtime/text/charattributes.h"

namespace Oru::Private {

class CharAttributeBuffer : public CharAttributes
{
public:
    static constexpr unsigned BufferSize = 800;
    struct Entry {
        std::uint32_t character;
        std::uint16_t reserved;
        std::uint16_t flags;
    };
    static_assert(sizeof(Entry) == 8);

    // Takes the entries from oru_malloc once; no room is fatal.
    CharAttributeBuffer();

    // A paragraph longer than the buffer is refused (false).
    bool prepareBuffer(const ParagraphInfo *paragraph) override;
    // Indexes outside the prepared paragraph do nothing, or give 0.
    void setAttributes(int index, std::uint32_t attributes) override;
    std::uint32_t attributes(int index) const override;
    void *nativeBuffer() override { return m_chars; }
    void reset() override { m_prepared = 0; }

    int length() const { return m_length; }

    static Entry *m_chars;

private:
    int m_length = 0;
    std::uint8_t m_prepared = 0;
};

} // namespace Oru::Private
