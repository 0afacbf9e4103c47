// What the translation image over the font kit adds to the board's
// start-up (the kit's text statics come with the image's text build): the
// static texts' pixels, moved by main.
#include "demos/demo_translation/translation_fonts.h"
#include "platform/board/board_image.h"

namespace {

struct TranslationEmberStartup {
    TranslationEmberStartup()
    {
        Oru::Platform::imageRuntimeAllocations = oru_text_runtime_allocations_array;
        Oru::Platform::imageRuntimeAllocationCount = oru_text_runtime_allocation_count;
    }
};

__attribute__((init_priority(101))) TranslationEmberStartup translationEmberStartup;

} // namespace
