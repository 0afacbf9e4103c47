// The board's parts for an image that defines none (weak: an image's own
// imageParts takes its place at link time): the plain text build, no
// allocations to move, nothing run before the root or exec.
#include "platform/board/board_image.h"

namespace Oru::Platform {

[[gnu::weak]] extern constinit const ImageParts imageParts{};

} // namespace Oru::Platform
