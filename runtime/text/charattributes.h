// The per-paragraph character-property buffer a glyph iterator consults:
// grapheme, word and line-break boundaries of the paragraph's characters.
#pragma once

#include <cstdint>

namespace Oru::Private {

struct ParagraphInfo;

class CharAttributes
{
public:
    // false when the paragraph's properties cannot be had.
    virtual bool prepareBuffer(const ParagraphInfo *paragraph) = 0;
    // Only the line-break bit of attributes is kept.
    virtual void setAttributes(int index, std::uint32_t attributes) = 0;
    // GlyphInfo::Attributes bits of the character at index.
    virtual std::uint32_t attributes(int index) const = 0;
    virtual void *nativeBuffer() = 0;
    virtual void reset() = 0;

protected:
    ~CharAttributes() = default;
};

} // namespace Oru::Private
