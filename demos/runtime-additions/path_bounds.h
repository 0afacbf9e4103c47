// Measuring a path's extent from its PathData, generously for arcs, so that
// a shape's repaint area always covers what the engine draws.
#pragma once

#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rectf.h"

namespace Oru::Private::Items {

// A running box; empty until the first point.
struct Bounds {
    float minX = 0.f;
    float minY = 0.f;
    float maxX = 0.f;
    float maxY = 0.f;
    bool empty = true;

    // (x, y, width, height); all zero while empty.
    PlatformInterface::RectF rect() const;
};

void handlePoint(Bounds &bounds, PlatformInterface::PointF point);
// Adds the square centred on the arc's chord with half-size twice the
// largest of the radii and half the chord, and moves current to the arc's end.
void arcHelper(Bounds &bounds, PlatformInterface::PointF &current, const PlatformInterface::PathDataArcSegment &arc);

// A move counts only when a drawing segment follows it; Close and Separator
// add nothing.
PlatformInterface::RectF pathDataBounds(const PlatformInterface::PathData &path);

} // namespace Oru::Private::Items
