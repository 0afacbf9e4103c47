// What the image loading image's start-up adds to the board's: the
// compiled-font text build, installed before the board's combined static
// construction runs the text statics; the fonts' alpha maps, moved by main;
// and the image provider, which the GUI task builds before the root.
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

struct ImageLoadingStartup {
    ImageLoadingStartup()
    {
        Oru::Platform::textStaticConstruction = &Oru::Private::constructStaticTextBuild;
        Oru::Platform::imageRuntimeAllocations = oru_text_runtime_allocations_array;
        Oru::Platform::imageRuntimeAllocationCount = ImageLoadingFonts::RuntimeAllocationCount;
        Oru::Platform::imageBeforeRoot = &buildImageProvider;
    }
};

__attribute__((init_priority(101))) ImageLoadingStartup imageLoadingStartup;

} // namespace
