/*
 * Defines the one-entry table through which start-up code reaches the compiled font's allocation
 * record.
 */
#include "demos/demo_image_cache/image_cache_fonts.h"

#include "demo_image_cache_app_DejaVu_Sans_20_8_font.h"

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ImageCacheFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
