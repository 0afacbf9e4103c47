// What the image loading image's start-up adds to the board's: the
// compiled-font text build, whose statics the board's combined static
// construction builds; the fonts' alpha maps, moved by main; and the image
// provider, which the GUI task builds before the root.
#include "demos/demo_image_loading/image_loading_fonts.h"
#include "demos/demo_image_loading/myimageprovider.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_image.h"
#include "runtime/core/application.h"

namespace {

void buildImageProvider()
{
    static MyImageProvider provider;
    Oru::Application::addImageProvider("myimageprovider", &provider);
}

} // namespace

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructStaticTextBuild,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &ImageLoadingFonts::RuntimeAllocationCount,
                                      .beforeRoot = &buildImageProvider};

} // namespace Oru::Platform
