// The compiled DejaVu Sans fonts of the shapes demo (weight 400, 8 bits per
// pixel): 10 px for the tiles' labels, 16 px for their captions, 20 px as
// the default of texts without a font.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace ShapesFonts {

Oru::Private::FontPointer label();
Oru::Private::FontPointer caption();

inline constexpr unsigned RuntimeAllocationCount = 3;

} // namespace ShapesFonts

// The records that move the fonts' alpha maps at start-up, held by address:
// main reads them once every static is constructed, so the order in which
// the font files' statics run does not matter.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ShapesFonts::RuntimeAllocationCount];
