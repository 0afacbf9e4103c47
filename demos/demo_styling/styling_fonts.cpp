/*
 * Defines the table of runtime allocations for the demo's fonts, with one entry here.
 */
#include "demos/demo_styling/styling_fonts.h"

#include "demo_styling_app_DejaVu_Sans_20_8_font.h"

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[StylingFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
