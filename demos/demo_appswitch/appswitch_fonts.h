// The compiled DejaVu Sans fonts of the app switch demo (weight 400, 8 bits
// per pixel): 30 px for the title, 16 px for the instructions and 20 px as
// the default of texts without a font (the buttons).
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace AppSwitchFonts {

Oru::Private::FontPointer small();
Oru::Private::FontPointer large();

inline constexpr unsigned RuntimeAllocationCount = 3;

} // namespace AppSwitchFonts

// The records that move the fonts' alpha maps at start-up, held by address:
// main reads them once every static is constructed.
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[AppSwitchFonts::RuntimeAllocationCount];
