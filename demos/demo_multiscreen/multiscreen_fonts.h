// The compiled DejaVu Sans fonts of the multiscreen demo (weight 400, 8 bits
// per pixel): 30 px for "Orvia", 20 px for the screens' names.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace MultiscreenFonts {

Oru::Private::FontPointer small();
Oru::Private::FontPointer large();

inline constexpr unsigned RuntimeAllocationCount = 2;

} // namespace MultiscreenFonts

// The records that move the fonts' alpha maps at start-up, held by address:
// main reads them once every static is constructed.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MultiscreenFonts::RuntimeAllocationCount];
