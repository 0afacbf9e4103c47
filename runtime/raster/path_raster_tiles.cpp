#include "runtime/raster/path_raster_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include FT_OUTLINE_H

namespace Oru::Private::Graphics {

namespace {

// The rasterizer keeps the cells of a band in a fixed pool (16 KB, about 680
// cells); when a band needs more it throws the band's work away and retries
// at half the height, again and again. A long shallow edge (a 1 px line
// across the screen crosses ~1,700 cells in a handful of rows) paid for each
// retry. Tiles planned so that their cells fit never retry.
constexpr std::int64_t cellsPerTile = 512;
// Each tile walks the whole outline again; huge outlines take few enough.
constexpr long mostBands = 32;
constexpr long mostStrips = 16;

// The rasterizer keeps a row's cells in a sorted list searched from its start
// for every cell an edge enters, so a row crossed by n cells costs about
// n * n / 2 steps, and a row holding more cells than the pool is not drawn
// at all: a shallow line across the surface puts hundreds of cells in a
// row. Vertical strips shorten the rows, but every strip walks all the
// outline's cells again (those outside it cost a few nanoseconds each), so
// the best count grows with the square root of the cells in a row (measured
// on 1 px lines 760 px long: 8 strips at ~300 cells a row, 5 at ~200; at
// ~100 strips and bands cost the same). Outlines with fewer cells a row stay
// in bands, which also skip the edges above and below them.
constexpr std::int64_t crowdedRowCells = 96;
constexpr double stripCostRatio = 8;
// Strips narrower than this save less than their walks cost.
constexpr long narrowestStrip = 64;

// An upper bound on the cells the outline's edges cross (curves by their
// control polygon), from 26.6 coordinates: a cell per row and column crossed,
// one for a horizontal edge (the rasterizer moves along those without
// entering cells); a sloped edge inside one row still crosses its columns.
std::int64_t estimatedCells(const FT_Outline &outline)
{
    std::int64_t cells = 0;
    int first = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour) {
        const int last = outline.contours[contour];
        for (int i = first; i <= last; ++i) {
            const FT_Vector &a = outline.points[i];
            const FT_Vector &b = outline.points[i < last ? i + 1 : first];
            const std::int64_t rows = std::abs(std::int64_t(b.y >> 6) - (a.y >> 6));
            cells += 1 + (a.y == b.y ? 0 : rows + std::abs(std::int64_t(b.x >> 6) - (a.x >> 6)));
        }
        first = last + 1;
    }
    return cells;
}

} // namespace

PathRasterTiles planPathRasterTiles(const FT_Outline &outline, const PlatformInterface::Rect &clip)
{
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const long boxLeft = box.xMin >> 6, boxTop = box.yMin >> 6;
    const long boxRight = (box.xMax + 63) >> 6, boxBottom = (box.yMax + 63) >> 6;
    PathRasterTiles tiles;
    tiles.left = std::max<long>(clip.x1, boxLeft);
    tiles.top = std::max<long>(clip.y1, boxTop);
    tiles.right = std::min<long>(clip.x2 + 1, boxRight);
    tiles.bottom = std::min<long>(clip.y2 + 1, boxBottom);
    const long rows = tiles.bottom - tiles.top;
    const long columns = tiles.right - tiles.left;
    if (rows <= 0 || columns <= 0)
        return tiles;

    // Densities from the whole outline: its cells spread over its box. Rows
    // hold only the cells inside the clip's columns (and one for all left
    // of them).
    const std::int64_t cells = estimatedCells(outline);
    const std::int64_t outlineRows = std::max<long>(1, boxBottom - boxTop);
    const std::int64_t outlineColumns = std::max<long>(1, boxRight - boxLeft);
    const std::int64_t cellsPerRow = cells * columns / outlineColumns / outlineRows;

    tiles.stripWidth = columns;
    std::int64_t tileCells = cells;
    if (cellsPerRow > crowdedRowCells) {
        const long best = std::lround(std::sqrt(double(cellsPerRow) / stripCostRatio));
        const long strips = std::min({best, mostStrips, columns / narrowestStrip});
        if (strips > 1) {
            tiles.stripWidth = (columns + strips - 1) / strips;
            tileCells = cells * tiles.stripWidth / outlineColumns;
        }
    }

    tiles.bandHeight = rows;
    if (tileCells > cellsPerTile)
        tiles.bandHeight = std::max<long>((rows + mostBands - 1) / mostBands,
                                          static_cast<long>(outlineRows * cellsPerTile / tileCells));
    tiles.bandHeight = std::clamp<long>(tiles.bandHeight, 1, rows);
    return tiles;
}

} // namespace Oru::Private::Graphics
