// What the image cache image's start-up adds to the board's: the
// compiled-font text build and the photos' resource cache, set up in the
// board's combined static construction, and the font's alpha maps, moved by
// main.
#include "demos/demo_image_cache/image_cache_fonts.h"
#include "demos/demo_image_cache/photo_cache.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "platform/board/board_allocators.h"
#include "platform/board/board_image.h"

namespace {

const Oru::Private::TextBuild &imageCacheStatics()
{
    const Oru::Private::TextBuild &build = Oru::Private::constructStaticTextBuild();
    ImageCacheDemo::installPhotoCache(
        Oru::Platform::boardMemoryAllocator(Oru::PlatformInterface::MemoryAllocator::ImageResourceCache));
    return build;
}

} // namespace

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &imageCacheStatics,
                                      .runtimeAllocations = oru_text_runtime_allocations_array,
                                      .runtimeAllocationCount = &ImageCacheFonts::RuntimeAllocationCount};

} // namespace Oru::Platform
