// The compiled DejaVu Sans fonts of the multitask demo (weight 400, 8 bits
// per pixel): 30 px for the speed row and 20 px as the default of texts
// without a font (the hint).
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace MultitaskFonts {

Oru::Private::FontPointer large();

inline constexpr unsigned RuntimeAllocationCount = 2;

} // namespace MultitaskFonts

// The records that move the fonts' alpha maps at start-up, held by address:
// main reads them once every static is constructed.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MultitaskFonts::RuntimeAllocationCount];
