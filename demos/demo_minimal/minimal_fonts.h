// The minimal demo's compiled DejaVu Sans fonts (weight 400, 8 bits per
// pixel, with kerning): 30 px for the text, 20 px as the default of texts
// without a font (none in the tree).
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace MinimalFonts {

Oru::Private::FontPointer text();

inline constexpr unsigned RuntimeAllocationCount = 2;

} // namespace MinimalFonts

// The records that move the fonts' alpha maps at start-up (read in main).
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MinimalFonts::RuntimeAllocationCount];
