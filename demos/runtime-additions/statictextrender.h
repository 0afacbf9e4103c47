// The renderer's drawing of a static-text node: each glyph's pre-rendered
// alpha map where the record's layout iterator puts it.
#pragma once

#include "runtime/platforminterface/point.h"

namespace Oru::Private::RenderTree {

class Renderer;
class StaticTextNode;

void renderStaticTextNode(Renderer &renderer, StaticTextNode *node, PlatformInterface::Point position);

} // namespace Oru::Private::RenderTree
