// The build over the font kit: three engines (20 px, 8 bits per pixel) over
// the classes of the image's font map, arabic-style-font (0, also the
// default), thai-style-font (1) and japanese-style-font (2); the static
// texts' pixels as the one allocation.
#include "demos/demo_translation/translation_fonts.h"

#include "demo_translation_ember_app_fonts.h"
#include "translation_tables.h"

namespace {

enum FontClass : std::int16_t { ArabicStyle = 0, ThaiStyle = 1, JapaneseStyle = 2 };

Oru::Private::FontEngineEmber arabicStyleEngine(&oruEmberState, 20, 8, ArabicStyle);
Oru::Private::FontEngineEmber thaiStyleEngine(&oruEmberState, 20, 8, ThaiStyle);
Oru::Private::FontEngineEmber japaneseStyleEngine(&oruEmberState, 20, 8, JapaneseStyle);

} // namespace

namespace TranslationFonts {

Oru::Private::FontPointer defaultFont()
{
    return Oru::Private::FontPointer::fromEngine(&arabicStyleEngine);
}

Oru::Private::FontPointer arabicFont()
{
    return Oru::Private::FontPointer::fromEngine(&arabicStyleEngine);
}

Oru::Private::FontPointer japaneseFont()
{
    return Oru::Private::FontPointer::fromEngine(&japaneseStyleEngine);
}

Oru::Private::FontPointer thaiFont()
{
    return Oru::Private::FontPointer::fromEngine(&thaiStyleEngine);
}

} // namespace TranslationFonts

const Oru::PlatformInterface::RuntimeAllocation *const oru_text_runtime_allocations_array[] = {
    &translation::staticTextAlphaMaps_runtime_allocation,
};
const unsigned oru_text_runtime_allocation_count = sizeof oru_text_runtime_allocations_array /
                                                   sizeof oru_text_runtime_allocations_array[0];
