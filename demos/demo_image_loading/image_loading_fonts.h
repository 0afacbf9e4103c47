// The records that move the demo's font alpha maps at start-up, held by
// address: main reads them once every static is constructed.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"

namespace ImageLoadingFonts {

inline constexpr unsigned RuntimeAllocationCount = 1;

} // namespace ImageLoadingFonts

extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ImageLoadingFonts::RuntimeAllocationCount];
