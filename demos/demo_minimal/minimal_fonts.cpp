/*
 * Supplies the text's 30 px font and the start-up list of both compiled sizes.
 */
#include "demos/demo_minimal/minimal_fonts.h"

#include "demo_minimal_app_DejaVu_Sans_20_8_font.h"
#include "demo_minimal_app_DejaVu_Sans_30_8_font.h"

namespace MinimalFonts {

Oru::Private::FontPointer text()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_30_400_8_ENGINE);
}

} // namespace MinimalFonts

// RuntimeAllocationCount must match this list: an extra entry does not compile, a missing one is a
// null pointer.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MinimalFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_30_400_8_RUNTIME_ALLOCATION,
};
