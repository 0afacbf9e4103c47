// The contract between the text layout and a font: characters to glyphs,
// advances, kerning, metrics and glyph images (alpha maps or outlines).
// All lengths are 26.6 fixed point (64 = one pixel) unless named pixels.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/pathdata.h"
#include "runtime/raster/alphamap.h"

namespace Oru::Private {

// One signed 26.6 value.
using FixedNumber = std::int32_t;

struct glyph_metrics_t {
    // x or y holding this value: the glyph has no metrics (no image).
    static constexpr FixedNumber NoMetrics = 6400000;

    FixedNumber x = 0; // ink's left edge from the pen position
    FixedNumber y = 0; // ink's top edge from the baseline (negative above)
    FixedNumber width = 0;
    FixedNumber height = 0;
    FixedNumber xoff = 0; // horizontal advance
    FixedNumber yoff = 0; // vertical advance

    static constexpr glyph_metrics_t none() { return {NoMetrics, NoMetrics, 0, 0, 0, 0}; }
    constexpr bool hasMetrics() const { return x != NoMetrics && y != NoMetrics; }
    // How far the ink reaches past the advance; 0 when it does not.
    FixedNumber negativeRightBearing() const;

    friend constexpr bool operator==(const glyph_metrics_t &, const glyph_metrics_t &) = default;
};

// Whole pixels; descent is positive below the baseline.
struct FontMetrics {
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t leading = 0;
};

// The empty border in pixels an engine wants around a pre-rendered text.
struct FontMargins {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
};

class FontEngine
{
public:
    virtual FixedNumber kerning(std::int32_t a, std::int32_t b) const = 0;
    // Null data when the glyph has no image. What native receives goes back
    // through freeNativeData.
    virtual AlphaMap alphaMapForGlyph(std::int32_t glyph, void **native) const = 0;
    // 0 when the character is not mapped.
    virtual std::int32_t glyphIndex(std::uint32_t ucs4) const = 0;
    virtual glyph_metrics_t boundingBox(std::int32_t glyph) const = 0;
    virtual FixedNumber advanceForGlyph(std::int32_t glyph) const = 0;
    // Of the font that holds the glyph.
    virtual FontMetrics fontMetrics(std::int32_t glyph) const = 0;
    virtual int fontIndex(std::int32_t glyph) const = 0;
    virtual bool usePathData() const;
    virtual FontMargins defaultMargins() const;
    // Drawn for the characters of a paragraph that cannot be shaped.
    virtual std::int32_t placeholderGlyphIndex() const = 0;
    virtual std::uint8_t bitsPerPixel() const = 0;
    // The drawing engine must be synchronised for CPU access after blending
    // one of this engine's alpha maps, before the map's memory is reused.
    virtual bool needsSyncAfterBlend() const;
    virtual void freeNativeData(void *native) const;
    // Only engines whose usePathData() is true are asked; fatal otherwise.
    virtual PlatformInterface::PathData pathData(std::int32_t glyph, glyph_metrics_t *metrics) const;

protected:
    // Engines are static objects of the image or members; never deleted
    // through this interface.
    ~FontEngine() = default;
};

} // namespace Oru::Private
