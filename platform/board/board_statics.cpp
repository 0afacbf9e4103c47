// The runtime's and the port's statics, constructed in one ordered function
// before every other static constructor of the image (the order across
// files is otherwise unspecified).
#include <new>

#include "platform/board/board_allocators.h"
#include "platform/board/board_image.h"
#include "platform/board/display_layer_engine.h"
#include "platform/board/morvay_platform.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/images/texture.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/text/fontresolver.h"

namespace Oru::Platform {

const Oru::Private::TextBuild *imageTextBuild = nullptr;
const char *oruCurrentFileDir = nullptr;

namespace {

std::vector<std::string> &steps()
{
    static std::vector<std::string> s;
    return s;
}

alignas(SinglePointTouchEventQueue) unsigned char touchQueueStorage[sizeof(SinglePointTouchEventQueue)];

void destroyTouchQueue()
{
    if (touchEventQueue) {
        touchEventQueue->~SinglePointTouchEventQueue();
        touchEventQueue = nullptr;
    }
}

void constructBoardStatics()
{
    // 1. The non-cacheable heap: constructed before this (see board_allocators.cpp).
    steps().push_back("non-cacheable heap");
    // 2. Layer observers and the GPU's preprocess cache.
    Private::_observers.count = 0;
    Private::vexaRotationCache();
    steps().push_back("observers and gpu cache");
    // 3. The touch event queue, destroyed at exit.
    touchEventQueue = new (touchQueueStorage) SinglePointTouchEventQueue();
    std::atexit(destroyTouchQueue);
    steps().push_back("touch event queue");
    // 4. rand's seed.
    Port::seedRand(1);
    steps().push_back("rand seed");
    // 5. Runtime globals: constant-initialised in the runtime; the port's
    //    frame counter is cleared here.
    Port::currentFrame = 0;
    steps().push_back("runtime globals");
    // 6. The images' alignment.
    Oru::Private::imageRequiredAlignment = oruPlatformConfig().memoryAlignment;
    steps().push_back("image alignment");
    // 7. console, Ke and uiLanguage: the runtime's own statics.
    steps().push_back("console, Ke, uiLanguage");
    // 8. The text statics.
    if (imageParts.constructTextStatics)
        imageTextBuild = &imageParts.constructTextStatics();
    steps().push_back("text statics");
    // 9. This file's directory.
    oruCurrentFileDir = ".";
    steps().push_back("current file dir");
}

struct CombinedConstructor {
    CombinedConstructor() { constructBoardStatics(); }
};

__attribute__((init_priority(102))) CombinedConstructor combinedConstructor;

} // namespace

const std::vector<std::string> &staticConstructionSteps()
{
    return steps();
}

} // namespace Oru::Platform
