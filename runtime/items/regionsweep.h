// Turns overlapping dirty rectangles into the disjoint rectangles of a region
// by sweeping bands from the top.
#pragma once

#include "runtime/items/region.h"
#include "runtime/items/regionrepaintstrategy.h"

namespace Oru::Private {

using DirtyRegion = Region<90>;

// Sweeps count slots (their links are reused) into region. False when the
// region ran full; the caller then draws the bounding rectangle. Empty and
// inverted rectangles are left out.
bool sweepIntoRegion(RegionRepaintStrategy::Slot *slots, int count, DirtyRegion &region);

} // namespace Oru::Private
