// What the multiscreen image's start-up adds to the board's: the
// compiled-font text build, installed before the board's combined static
// construction runs the text statics, and the fonts' alpha maps, moved by main.
#include "demos/demo_multiscreen/multiscreen_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"

namespace {

struct MultiscreenStartup {
    MultiscreenStartup()
    {
        Oru::Platform::textStaticConstruction = &Oru::Private::constructStaticTextBuild;
        Oru::Platform::imageRuntimeAllocations = oru_text_runtime_allocations_array;
        Oru::Platform::imageRuntimeAllocationCount = MultiscreenFonts::RuntimeAllocationCount;
    }
};

__attribute__((init_priority(101))) MultiscreenStartup multiscreenStartup;

} // namespace
