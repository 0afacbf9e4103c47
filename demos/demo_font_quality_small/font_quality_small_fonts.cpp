// demo_font_quality_small's reduced tables: the 60 px font lacks the letters,
// which show as the placeholder.
#include "demos/demo_font_quality/font_quality_fonts.h"

#include "demo_font_quality_small_app_DejaVu_Sans_20_1_font.h"
#include "demo_font_quality_small_app_DejaVu_Sans_30_1_font.h"
#include "demo_font_quality_small_app_DejaVu_Sans_60_8_font.h"

namespace FontQualityFonts {

// Defines the function the shared header declares, so a program can link only one image's font
// tables.
Oru::Private::FontPointer low()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_30_400_1_ENGINE);
}

Oru::Private::FontPointer high()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_60_400_8_ENGINE);
}

} // namespace FontQualityFonts

// The entries keep the header's order of 20, 30 and 60 px. The count fixes the array's size: an
// extra entry would not compile, while a missing one would leave a null pointer at the end.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[FontQualityFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_1_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_30_400_1_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_60_400_8_RUNTIME_ALLOCATION,
};
