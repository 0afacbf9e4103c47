// The interrupt handler demo's one compiled font: DejaVu Sans 20 px, weight
// 400, 8 bits per pixel, the default of its text.
#include "demos/demo_interrupt_handler/interrupt_handler_fonts.h"

#include "demo_interrupt_handler_app_DejaVu_Sans_20_8_font.h"

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[InterruptHandlerFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
