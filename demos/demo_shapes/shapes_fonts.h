// The compiled DejaVu Sans fonts of the shapes demo (weight 400, 8 bits per
// pixel): 10 px for the tiles' labels, 16 px for their captions, 20 px as
// the default of texts without a font.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace ShapesFonts {

Oru::Private::FontPointer label();
Oru::Private::FontPointer caption();

// The three records that move the fonts' alpha maps at start-up (read in
// main, once every static is constructed).
inline constexpr unsigned RuntimeAllocationCount = 3;
extern const Oru::PlatformInterface::RuntimeAllocation *const runtimeAllocations[RuntimeAllocationCount];

} // namespace ShapesFonts
