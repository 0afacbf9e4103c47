// What the one-language translation image adds to the board's start-up: the
// compiled-font text build, whose statics the board's combined static
// construction builds, and the fonts' and static texts' pixels, moved by
// main, as in the translation image; and its language, fixed once the root
// is installed and before exec: the root's completion then finds a language
// set and turns the tap cycle off.
#include "demos/demo_translation/translation_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"
#include "runtime/core/application.h"

namespace {

void setLatvian(Oru::Application &application)
{
    (*application.settings())->setValue(Oru::Private::String("lv_LV"));
}

} // namespace

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructStaticTextBuild,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &oru_text_runtime_allocation_count,
                                      .beforeExec = &setLatvian};

} // namespace Oru::Platform
