/*
 * Wraps the 16 px and 30 px compiled engines as font pointers and lists the allocation records of
 * all three sizes; the 20 px font has no accessor here.
 */
#include "demos/demo_appswitch/appswitch_fonts.h"

#include "demo_appswitch_app_DejaVu_Sans_16_8_font.h"
#include "demo_appswitch_app_DejaVu_Sans_20_8_font.h"
#include "demo_appswitch_app_DejaVu_Sans_30_8_font.h"

namespace AppSwitchFonts {

Oru::Private::FontPointer small()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_16_400_8_ENGINE);
}

Oru::Private::FontPointer large()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_30_400_8_ENGINE);
}

} // namespace AppSwitchFonts

// Keep in step with RuntimeAllocationCount: an extra entry fails to compile, a missing one leaves
// a null pointer.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[AppSwitchFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_16_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_30_400_8_RUNTIME_ALLOCATION,
};
