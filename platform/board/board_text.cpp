// The parts of images whose texts use the font kit and add nothing else: the
// combined static construction builds the kit's text statics and the GUI
// task installs the kit's font resolution (configurations resolved by class
// name in the image's font map) with the text cache's lifetime for the
// application.
#include "platform/board/board_image.h"
#include "runtime/text/fontresolver.h"

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &Oru::Private::constructEmberShapingTextBuild};

} // namespace Oru::Platform
