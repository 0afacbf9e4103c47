/*
 * Binds the demo to its two compiled fonts: small() wraps the 13 px engine, and the array's length
 * must match its entries, since a missing one would be null.
 */
#include "demos/demo_oscillator/oscillator_fonts.h"

#include "demo_oscillator_app_DejaVu_Sans_13_8_font.h"
#include "demo_oscillator_app_DejaVu_Sans_20_8_font.h"

namespace OscillatorFonts {

Oru::Private::FontPointer small()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_13_400_8_ENGINE);
}

} // namespace OscillatorFonts

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[OscillatorFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
        &oru_font_DejaVuSans_13_400_8_RUNTIME_ALLOCATION,
};
