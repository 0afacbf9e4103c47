// Filling and stroking paths on the CPU: FreeType's anti-aliasing rasterizer
// in direct mode hands coverage spans to blendSpans, which blends them
// straight into the destination rows.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/raster/outline_mapper.h"
#include "runtime/raster/path_raster_tiles.h"
#include "runtime/raster/path_span_blend.h"
#include "runtime/raster/pixel_buffer_view.h"

namespace Oru::Private::Graphics {

// Renders the outline inside clip (inclusive corners) through blendSpans,
// tile by tile as planPathRasterTiles cuts it; FreeType's result code, and a
// logged message when it is not 0.
int rasterizePath(const FT_Outline *outline, const PlatformInterface::Rect &clip, PathSpanTarget *target);

// The same with the tiles given, unlogged; any tiling of an area gives its
// pixels. A tile with a row of more cells than the rasterizer's pool holds
// is drawn from that row on in narrower pieces.
int rasterizePathTiles(const FT_Outline *outline, const PathRasterTiles &tiles, PathSpanTarget *target);

// FreeType's span callback; user is the PathSpanTarget.
void blendSpans(int y, int count, const FT_Span *spans, void *user);

// The CPU engines' path drawing: the fill (when a fill brush is given) and
// then the stroke (when a stroke brush is given), each mapped, rasterized
// inside clip and the destination, and freed. A null path (a failed
// allocation) draws nothing and returns false; so does (after drawing what
// it could) a fill or stroke the mapper refused or the rasterizer failed on,
// with a logged message.
bool blendOutlinePath(const PixelBufferView &destination, OutlineMapper *path,
                      const PlatformInterface::Transform *transform, const PlatformInterface::Rect &clip,
                      const PlatformInterface::Brush *fillBrush, const PlatformInterface::Brush *strokeBrush,
                      int opacity);

} // namespace Oru::Private::Graphics
