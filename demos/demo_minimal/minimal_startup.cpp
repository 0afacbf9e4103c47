// What the minimal image's start-up adds to the board's: the compiled-font
// text build, whose statics the board's combined static construction
// builds, and the fonts' alpha maps, moved by main.
#include "demos/demo_minimal/minimal_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructStaticTextBuild,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &MinimalFonts::RuntimeAllocationCount};

} // namespace Oru::Platform
