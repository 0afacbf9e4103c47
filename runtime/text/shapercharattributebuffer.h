// The character-property buffer of builds with the kit's shaper: the
// shaper's own text buffer, filled by the shaper for each paragraph.
#pragma once

#include <cstdint>

#include "runtime/text/charattributes.h"

namespace Oru::Private {

class ShaperCharAttributeBuffer : public CharAttributes
{
public:
    // A shaped paragraph's slots are in the buffer already; another is
    // filled once until the next reset.
    bool prepareBuffer(const ParagraphInfo *paragraph) override;
    // Only the line-break bit counts: it sets the slot's mandatory break.
    void setAttributes(int index, std::uint32_t attributes) override;
    std::uint32_t attributes(int index) const override;
    void *nativeBuffer() override;
    void reset() override { m_prepared = 0; }

    bool prepared() const { return m_prepared != 0; }

private:
    std::uint8_t m_prepared = 0;
};

} // namespace Oru::Private
