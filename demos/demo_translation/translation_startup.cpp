// What the translation image over compiled fonts adds to the board's
// start-up: the compiled-font text build, whose statics the board's combined
// static construction builds, and the fonts' and static texts' pixels, moved
// by main.
#include "demos/demo_translation/translation_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructStaticTextBuild,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &oru_text_runtime_allocation_count};

} // namespace Oru::Platform
