// What the translation images over compiled fonts add to the board's
// start-up: the compiled-font text build, installed before the board's
// combined static construction runs the text statics, and the fonts' and
// static texts' pixels, moved by main.
#include "demos/demo_translation/translation_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"

namespace {

struct TranslationStartup {
    TranslationStartup()
    {
        Oru::Platform::textStaticConstruction = &Oru::Private::constructStaticTextBuild;
        Oru::Platform::imageRuntimeAllocations = oru_text_runtime_allocations_array;
        Oru::Platform::imageRuntimeAllocationCount = oru_text_runtime_allocation_count;
    }
};

__attribute__((init_priority(101))) TranslationStartup translationStartup;

} // namespace
