// Drawing of a text node: from the item's cache entry when there is one (or
// one can be made), else glyph by glyph straight to the device.
#pragma once

#include "runtime/platforminterface/point.h"

namespace Oru::Private {

class GraphicsDevice;

namespace RenderTree {
class TextNode;
} // namespace RenderTree

void renderTextNode(GraphicsDevice *device, RenderTree::TextNode *node, PlatformInterface::Point position);

} // namespace Oru::Private
