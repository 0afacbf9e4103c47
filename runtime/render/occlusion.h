// Finds the opaque nodes of a frame, front to back, and records the areas
// they hide in the occlusion index.
#pragma once

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private::RenderTree {

class Node;

// Threshold: the opacity a node needs to hide what lies behind it (0.96 on
// devices of up to 16 bits per pixel, else 0.996). The index must have been
// cleared. offset: as for the first form of Renderer::render.
void computeOpaqueRegions(Node *root, const PlatformInterface::Rect &clip, float threshold,
                          PlatformInterface::Point offset = PlatformInterface::Point());

// The part of the node's rectangle it paints over completely; empty when it
// is no occluder. pos: where the node is drawn.
PlatformInterface::Rect opaqueRectOf(Node *node, PlatformInterface::Point pos, float threshold);

} // namespace Oru::Private::RenderTree
