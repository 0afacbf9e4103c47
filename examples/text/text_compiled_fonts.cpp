/*
 * Wraps the addresses of generated font engines in FontPointer values for the scene, and passes on
 * the generated Arabic item by reference. The regular face is fixed, while the bold face is picked
 * from a table by the timer's step count.
 */
#include "text_compiled_fonts.h"

#include "oru_text_example_compiled_DejaVu_Sans_12_8_font.h"
#include "oru_text_example_compiled_DejaVu_Sans_14_8_font.h"
#include "oru_text_example_compiled_DejaVu_Sans_16_8_font.h"
#include "oru_text_example_compiled_DejaVu_Sans_20_8_font.h"
#include "oru_text_example_compiled_DejaVu_Sans_24_8_font.h"
#include "oru_text_example_compiled_DejaVu_Sans_28_8_font.h"
#include "oru_text_example_compiled_static_texts.h"

namespace TextExampleCompiledFonts {

using Oru::Private::FontPointer;

FontPointer small()
{
    return FontPointer::fromEngine(&oru_font_DejaVuSans_14_400_8_ENGINE);
}

FontPointer stepped(int step)
{
    const Oru::Private::FontEngine *const sizes[] = {
        &oru_font_DejaVuSans_12_700_8_ENGINE, &oru_font_DejaVuSans_16_700_8_ENGINE,
        &oru_font_DejaVuSans_20_700_8_ENGINE, &oru_font_DejaVuSans_24_700_8_ENGINE,
        &oru_font_DejaVuSans_28_700_8_ENGINE,
    };
    // Derived from the array, so the clamp follows when a size is added.
    constexpr int last = int(sizeof sizes / sizeof sizes[0]) - 1;
    // The timer keeps counting past the table: step 2 gives 20 px, step 7 stays at 28 px.
    return FontPointer::fromEngine(sizes[step < 0 ? 0 : (step > last ? last : step)]);
}

const Oru::Private::StaticTextItem &arabic()
{
    return TextExampleTexts::arabic;
}

} // namespace TextExampleCompiledFonts
