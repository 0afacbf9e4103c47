// The compiled DejaVu Sans fonts (weight 400) of a font quality image; each
// image (demo_font_quality, demo_font_quality_small) defines these over its
// own glyph tables.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace FontQualityFonts {

// 30 px, 1 bit per pixel.
Oru::Private::FontPointer low();
// 60 px, 8 bits per pixel.
Oru::Private::FontPointer high();

inline constexpr unsigned RuntimeAllocationCount = 3;

} // namespace FontQualityFonts

// The records that move the fonts' alpha maps at start-up (read in main):
// the 20 px default engine, the 30 px and the 60 px fonts.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[FontQualityFonts::RuntimeAllocationCount];
