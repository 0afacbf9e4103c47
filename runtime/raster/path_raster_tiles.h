// How the CPU path rasterizer cuts an outline's pixels into tiles: bands of
// rows whose cells fit the outline library's cell pool, and, where edges
// crowd a row, vertical strips that keep each row's cell list short.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/platforminterface/rect.h"

namespace Oru::Private::Graphics {

struct PathRasterTiles {
    // The pixels to render: the clip's part of the outline's box, right and
    // bottom exclusive; empty when right <= left or bottom <= top.
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    long bandHeight = 1;
    long stripWidth = 1; // right - left: one strip
};

// The tiles for outline inside clip (inclusive corners). Tiling never changes
// pixels: a pixel lies in exactly one tile, and the rasterizer folds the
// cells left of a tile into its first column and drops those right of it, so
// coverage inside a tile is exact.
PathRasterTiles planPathRasterTiles(const FT_Outline &outline, const PlatformInterface::Rect &clip);

} // namespace Oru::Private::Graphics
