/*
 * Supplies the demo's 30 px font and the allocation records of both compiled fonts.
 */
#include "demos/demo_freertos_multitask/multitask_fonts.h"

#include "demo_freertos_multitask_app_DejaVu_Sans_20_8_font.h"
#include "demo_freertos_multitask_app_DejaVu_Sans_30_8_font.h"

namespace MultitaskFonts {

Oru::Private::FontPointer large()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_30_400_8_ENGINE);
}

} // namespace MultitaskFonts

// The 20 px record is listed although large() never returns that font: texts without a font use
// it.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MultitaskFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_30_400_8_RUNTIME_ALLOCATION,
};
