/*
 * Wraps the compiled 10 and 16 px engines as font pointers and lists the start-up allocation
 * records of all three sizes.
 */
#include "demos/demo_shapes/shapes_fonts.h"

#include "demo_shapes_app_DejaVu_Sans_10_8_font.h"
#include "demo_shapes_app_DejaVu_Sans_16_8_font.h"
#include "demo_shapes_app_DejaVu_Sans_20_8_font.h"

namespace ShapesFonts {

Oru::Private::FontPointer label()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_10_400_8_ENGINE);
}

Oru::Private::FontPointer caption()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_16_400_8_ENGINE);
}

} // namespace ShapesFonts

// The header's extern declaration gives this const array external linkage. Its entries must number
// RuntimeAllocationCount; a missing one would be null.
const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ShapesFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_10_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_16_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
