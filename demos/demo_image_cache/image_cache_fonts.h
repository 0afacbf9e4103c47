// The image cache demo's one compiled font: DejaVu Sans 20 px, weight 400,
// 8 bits per pixel, for the information box.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"

namespace ImageCacheFonts {
inline constexpr unsigned RuntimeAllocationCount = 1;
} // namespace ImageCacheFonts

// The record that moves the font's alpha maps at start-up (read in main).
extern const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ImageCacheFonts::RuntimeAllocationCount];
