// Fonts pre-rendered into tables by the font compiler: per glyph its metrics
// columns, margins and pixel offset, a character map, kerning pairs and font
// metrics records. The engine serves the text layout from them; nothing is
// shaped and nothing is rendered at run time.
#pragma once

#include <cstdint>

#include "runtime/text/fontconfig.h"
#include "runtime/text/fontengine.h"
#include "runtime/text/fontresolver.h"

namespace Oru::Private {

// The address of the static-text pixel block (null in images without static
// texts); glyph offsets with their top bit set count from it.
extern std::uintptr_t staticTextAlphaMaps;

struct Glyph {
    std::uint32_t margins;
    std::uintptr_t pixelAddress;
    std::int16_t width;
    std::int16_t height;
    std::int16_t bearingX;
    std::int16_t bearingY;
    std::int16_t advance;
};

// A glyph table of N entries, column by column. The margins words and the
// base pointers start at multiples of 4 (their natural alignment).
template <typename W, typename H, typename BX, typename BY, typename A, typename O, unsigned N>
struct TypedGlyphs {
    using Offset = O;
    W width[N];
    H height[N];
    BX bearingX[N];
    BY bearingY[N];
    A advance[N];
    std::uint32_t margins[N];
    O offsets[N];
    // The font's pixel-block word and staticTextAlphaMaps.
    const std::uintptr_t *bases[2];
};

using FindGlyph = Glyph (*)(const void *table, unsigned count, unsigned index, bool *found);

// Entry index - 1 of the table (indices are 1-based); 0 or above count is no glyph.
template <typename Table>
Glyph findGlyph(const void *table, unsigned count, unsigned index, bool *found)
{
    if (index == 0 || index > count) {
        *found = false;
        return Glyph{};
    }
    const auto *t = static_cast<const Table *>(table);
    const unsigned i = index - 1;
    using Offset = typename Table::Offset;
    constexpr Offset TopBit = Offset(Offset(1) << (sizeof(Offset) * 8 - 1));
    const Offset offset = t->offsets[i];
    const std::uintptr_t base = *t->bases[(offset & TopBit) ? 1 : 0];
    *found = true;
    return Glyph{t->margins[i],
                 base + std::uintptr_t(offset & Offset(~TopBit)),
                 std::int16_t(t->width[i]),
                 std::int16_t(t->height[i]),
                 std::int16_t(t->bearingX[i]),
                 std::int16_t(t->bearingY[i]),
                 std::int16_t(t->advance[i])};
}

// The position of the first key not below key in sorted keys[0, n); n when none.
unsigned lowerBound(const std::uint32_t *keys, unsigned n, std::uint32_t key, unsigned stride = 1);

struct CmapEntry {
    std::uint32_t character;
    std::uint32_t glyph;
};

struct FontEngineStaticData {
    std::uint32_t glyphCount;
    FindGlyph findGlyph;
    const void *glyphs;
    std::uint32_t kerningPairCount;
    const std::uint32_t *kerningPairs;
    const std::int8_t *kerningPairAdjusts;
    const CmapEntry *cmap;
    const FontMetrics *fontMetrics;
    std::uint32_t localIndexMask;
    std::uint8_t bitsPerPixel;
};

class FontEngineStatic : public FontEngine
{
public:
    explicit constexpr FontEngineStatic(const FontEngineStaticData *data) : m_data(data) {}

    FixedNumber kerning(std::int32_t a, std::int32_t b) const override;
    AlphaMap alphaMapForGlyph(std::int32_t glyph, void **native) const override;
    std::int32_t glyphIndex(std::uint32_t ucs4) const override;
    glyph_metrics_t boundingBox(std::int32_t glyph) const override;
    FixedNumber advanceForGlyph(std::int32_t glyph) const override;
    FontMetrics fontMetrics(std::int32_t glyph) const override;
    int fontIndex(std::int32_t glyph) const override;
    FontMargins defaultMargins() const override;
    std::int32_t placeholderGlyphIndex() const override;
    std::uint8_t bitsPerPixel() const override;

    const FontEngineStaticData *data() const { return m_data; }

private:
    Glyph glyph(std::int32_t g, bool *found) const;

    const FontEngineStaticData *m_data;
};

// The compiled-font build's resolver: no font gives the image's default
// engine (oruDefaultFontEngine), a configuration gives none (nothing is
// measured or drawn), anything else is the engine.
const FontEngine *resolveStaticFontEngine(FontPointer font);
// The compiled-font build: constructs the text statics and answers the build
// (resolveStaticFontEngine and the text cache) for installRuntime.
const TextBuild &constructStaticTextBuild();

} // namespace Oru::Private
