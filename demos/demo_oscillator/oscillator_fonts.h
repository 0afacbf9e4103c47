// The compiled DejaVu Sans fonts of the oscillator demo (weight 400, 8 bits
// per pixel): 13 px for the text and the Replay button, 20 px as the
// default of texts without a font.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace OscillatorFonts {

Oru::Private::FontPointer small();

// The records that move the fonts' alpha maps at start-up (read in main,
// once every static is constructed).
inline constexpr unsigned RuntimeAllocationCount = 2;
extern const Oru::PlatformInterface::RuntimeAllocation *const runtimeAllocations[RuntimeAllocationCount];

} // namespace OscillatorFonts

// The records that move the fonts' alpha maps at start-up, held by address:
// main reads them once every static is constructed, so the order in which
// the font files' statics run does not matter.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[OscillatorFonts::RuntimeAllocationCount];
