// The font engine over the font kit. Engines share the one kit state, so
// every operation first selects its own scale, font class and component
// font, and holds the kit's memory for its duration.
#pragma once

#include <cstdint>

#include "runtime/text/emberstate.h"
#include "runtime/text/fontengine.h"

namespace Oru::Private {

// 16.16 to 26.6 through float, truncated toward zero.
int fromMiFixed(long v);
// Metrics of the outline's box; a null outline is fatal.
void glyphMetricsFromOutline(const MsGlyphOutline *outline, glyph_metrics_t *metrics);
// From the kit's glyph cache, else rendered and offered to it; null (logged)
// when the kit cannot render the glyph.
MsGlyphMap *glyphMapForGlyph(EmberState *state, std::uint8_t bits, std::int32_t glyph);

class FontEngineEmber : public FontEngine
{
public:
    constexpr FontEngineEmber(EmberState *state, std::uint16_t pixelSize, std::uint8_t bitsPerPixel,
                              std::int16_t fontClass)
        : m_state(state), m_pixelSize(pixelSize), m_bitsPerPixel(bitsPerPixel), m_fontClass(fontClass)
    {
    }

    FixedNumber kerning(std::int32_t a, std::int32_t b) const override;
    AlphaMap alphaMapForGlyph(std::int32_t glyph, void **native) const override;
    std::int32_t glyphIndex(std::uint32_t ucs4) const override;
    glyph_metrics_t boundingBox(std::int32_t glyph) const override;
    FixedNumber advanceForGlyph(std::int32_t glyph) const override;
    FontMetrics fontMetrics(std::int32_t glyph) const override;
    int fontIndex(std::int32_t glyph) const override;
    bool usePathData() const override;
    std::int32_t placeholderGlyphIndex() const override;
    std::uint8_t bitsPerPixel() const override;
    bool needsSyncAfterBlend() const override;
    void freeNativeData(void *native) const override;
    PlatformInterface::PathData pathData(std::int32_t glyph, glyph_metrics_t *metrics) const override;

    // Scale, then (in a font map) language-independent selection and the
    // engine's font class.
    void updateStateImpl() const;
    // updateStateImpl, then the component font (none for a negative one).
    void updateState(short componentFont) const;

    EmberState *emberState() const { return m_state; }
    std::uint16_t pixelSize() const { return m_pixelSize; }
    std::int16_t fontClass() const { return m_fontClass; }
    // For the engine a font configuration reconfigures.
    void configure(std::uint16_t pixelSize, std::uint8_t bitsPerPixel, std::int16_t fontClass)
    {
        m_pixelSize = pixelSize;
        m_bitsPerPixel = bitsPerPixel;
        m_fontClass = fontClass;
    }

private:
    VellumKitState *kit() const;

    EmberState *m_state;
    std::uint16_t m_pixelSize;
    std::uint8_t m_bitsPerPixel;
    std::int16_t m_fontClass;
};

} // namespace Oru::Private
