// What a font quality image's start-up adds to the board's: the compiled-font
// text build, installed before the board's combined static construction runs
// the text statics, and the fonts' alpha maps, moved by main.
#include "demos/demo_font_quality/font_quality_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"

namespace {

struct FontQualityStartup {
    FontQualityStartup()
    {
        Oru::Platform::textStaticConstruction = &Oru::Private::constructStaticTextBuild;
        Oru::Platform::imageRuntimeAllocations = oru_text_runtime_allocations_array;
        Oru::Platform::imageRuntimeAllocationCount = FontQualityFonts::RuntimeAllocationCount;
    }
};

__attribute__((init_priority(101))) FontQualityStartup fontQualityStartup;

} // namespace
