// The builds over compiled fonts: DejaVu Sans for the default and the Arabic
// texts, IPA Gothic for Japanese and Laksaman for Thai, all 20 px, weight
// 400, 8 bits per pixel; the static texts' pixels as the fourth allocation.
#include "demos/demo_translation/translation_fonts.h"

// The build's generated font and translation headers.
#include "translation_font_tables.h"

namespace TranslationFonts {

Oru::Private::FontPointer defaultFont()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_20_400_8_ENGINE);
}

Oru::Private::FontPointer arabicFont()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_20_400_8_ENGINE);
}

Oru::Private::FontPointer japaneseFont()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_IPAGothic_20_400_8_ENGINE);
}

Oru::Private::FontPointer thaiFont()
{
    return Oru::Private::FontPointer::fromEngine(&oru_font_Laksaman_20_400_8_ENGINE);
}

} // namespace TranslationFonts

const Oru::PlatformInterface::RuntimeAllocation *const oru_text_runtime_allocations_array[] = {
    &oru_font_Laksaman_20_400_8_RUNTIME_ALLOCATION,
    &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
    &oru_font_IPAGothic_20_400_8_RUNTIME_ALLOCATION,
    &translation::staticTextAlphaMaps_runtime_allocation,
};
const unsigned oru_text_runtime_allocation_count = sizeof oru_text_runtime_allocations_array /
                                                   sizeof oru_text_runtime_allocations_array[0];
