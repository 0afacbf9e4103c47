// Coverage of the mapped destination rectangle, described as a thick line
// from a to b whose width is relativeWidth times its length, emitted as spans.
#pragma once

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/raster/span_buffer.h"

namespace Oru::Private::Graphics {

// Each coordinate to floor(v * 64) / 64.
PlatformInterface::PointF snapTo26Dot6Grid(PlatformInterface::PointF p);

// Area of the pixel column [x, x + 1) within the band [top, bottom) lying left
// of an edge that runs from xTop (at top) to xBottom (at bottom); pixel units.
double intersectPixel(int x, double top, double bottom, double xTop, double xBottom);

// Clips the line to the clip widened by its half width and emits its spans.
void rasterizeThickLine(PlatformInterface::PointF a, PlatformInterface::PointF b, float relativeWidth,
                        const PlatformInterface::Rect &clip, bool antialiased, SpanBuffer &spans);
// The same with the line clipped to bounds (widened) and the spans to clip
// (inside bounds): the shape, and so every pixel's coverage, depends on
// bounds alone, so any clip inside them gives the same pixels.
void rasterizeThickLine(PlatformInterface::PointF a, PlatformInterface::PointF b, float relativeWidth,
                        const PlatformInterface::Rect &bounds, const PlatformInterface::Rect &clip, bool antialiased,
                        SpanBuffer &spans);

} // namespace Oru::Private::Graphics
