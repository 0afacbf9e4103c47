// What the translation image over the font kit adds to the board's
// start-up: the kit's text build, whose statics the board's combined static
// construction builds, and the static texts' pixels, moved by main.
#include "demos/demo_translation/translation_fonts.h"
#include "platform/board/board_image.h"
#include "runtime/text/fontresolver.h"

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructEmberShapingTextBuild,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &oru_text_runtime_allocation_count};

} // namespace Oru::Platform
