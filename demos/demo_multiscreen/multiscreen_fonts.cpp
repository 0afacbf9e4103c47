/*
 * Wraps the two compiled font engines in FontPointers and lists both engines' runtime allocation
 * records by address.
 */
#include "demos/demo_multiscreen/multiscreen_fonts.h"

#include "demo_multiscreen_app_DejaVu_Sans_20_8_font.h"
#include "demo_multiscreen_app_DejaVu_Sans_30_8_font.h"

namespace MultiscreenFonts {

Oru::Private::FontPointer small()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_20_400_8_ENGINE);
}

Oru::Private::FontPointer large()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_30_400_8_ENGINE);
}

} // namespace MultiscreenFonts

// The bound comes from the header: a third entry fails to compile until RuntimeAllocationCount is
// raised, and a missing one would be null.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[MultiscreenFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_30_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
