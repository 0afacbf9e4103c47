#include "runtime/rendertree/itemstyle.h"

namespace Oru::Private::RenderTree {

// Filled in by the item code during static initialisation.
ItemStyleAccess itemStyleAccess;

} // namespace Oru::Private::RenderTree
