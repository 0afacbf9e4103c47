// Images whose texts use the font kit: the combined static construction
// builds the text engine's statics and the GUI task installs the kit's font
// resolution (configurations resolved by class name in the image's font map)
// with the text cache's lifetime for the application.
#include "platform/board/board_image.h"
#include "runtime/text/fontresolver.h"

namespace Oru::Platform {

namespace {

// Before the combined constructor (priority 102) reads the hook.
struct TextStaticsHook {
    TextStaticsHook() { textStaticConstruction = &Oru::Private::constructEmberShapingTextBuild; }
};

__attribute__((init_priority(101))) TextStaticsHook textStaticsHook;

} // namespace

} // namespace Oru::Platform
