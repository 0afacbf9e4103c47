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
// the best count grows with the square root of the cells a row, each row
// weighed by its cells (measured on 1 px lines 760 px long: 8 strips at ~300
// cells a row, 5 at ~200; at ~100 strips and bands cost the same). Outlines
// with fewer cells a row stay in bands, which also skip the edges above and
// below them.
constexpr std::int64_t crowdedRowCells = 96;
constexpr double stripCostRatio = 8;
// Strips narrower than this save less than their walks cost.
constexpr long narrowestStrip = 64;

// A strip of W columns holds at most W + 1 cells a row (one per column and
// one for everything left of it), and a one-row band of the pool takes about
// 680 of them in 64-bit builds, 510 in 32-bit ones. When the densest row may
// hold more than this, strips are no wider, and always fit.
constexpr std::int64_t safeRowCells = 480;

// Rows are counted in at most this many groups (on the stack), each group
// for all its rows: the cells of every edge that enters one of them.
constexpr long rowGroups = 128;

// The cells an edge from a to b (26.6) puts in a row it crosses: the
// columns it moves across inside a row plus the one it starts in, or all the
// columns it crosses when it stays in one row; none for a horizontal edge.
std::int64_t edgeRowCells(const FT_Vector &a, const FT_Vector &b)
{
    const std::int64_t dy = std::abs(std::int64_t(b.y) - a.y);
    if (dy == 0)
        return 0;
    const std::int64_t columns = std::abs(std::int64_t(b.x >> 6) - (a.x >> 6));
    const std::int64_t dx = std::abs(std::int64_t(b.x) - a.x);
    if ((a.y >> 6) == (b.y >> 6) || columns == 0)
        return columns + 1;
    return dx < dy ? 1 : std::min(columns + 1, dx / dy + 1);
}

// Calls edge(a, b) for every edge of every closed contour, curves by their
// control polygon.
template <typename Edge>
void forEachEdge(const FT_Outline &outline, Edge edge)
{
    int first = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour) {
        const int last = outline.contours[contour];
        for (int i = first; i <= last; ++i)
            edge(outline.points[i], outline.points[i < last ? i + 1 : first]);
        first = last + 1;
    }
}

struct OutlineCells {
    std::int64_t all = 0;     // an upper bound on all the outline's cells
    std::int64_t fullRow = 0; // the cells of a row all the edges crossed
};

// From 26.6 coordinates, curves by their control polygon: a cell per row and
// column crossed, one for a horizontal edge (the rasterizer moves along those
// without entering cells); a sloped edge inside one row still crosses its
// columns.
OutlineCells estimatedCells(const FT_Outline &outline)
{
    OutlineCells cells;
    forEachEdge(outline, [&cells](const FT_Vector &a, const FT_Vector &b) {
        const std::int64_t rows = std::abs(std::int64_t(b.y >> 6) - (a.y >> 6));
        cells.all += 1 + (a.y == b.y ? 0 : rows + std::abs(std::int64_t(b.x >> 6) - (a.x >> 6)));
        cells.fullRow += edgeRowCells(a, b);
    });
    return cells;
}

struct RowCells {
    std::int64_t densest = 0;  // the most cells in one row of the tiles
    std::int64_t weighted = 0; // the cells of a cell's row, on average over the cells
};

// The cells in the rows of the tiles, a row holding at most a cell per
// column of the tiles and one left of them.
RowCells estimatedRowCells(const FT_Outline &outline, const PathRasterTiles &tiles)
{
    const long rows = tiles.bottom - tiles.top;
    const long groupRows = (rows + rowGroups - 1) / rowGroups;
    const long groups = (rows + groupRows - 1) / groupRows;
    const std::int64_t rowCellsCap = tiles.right - tiles.left + 1;
    // Each edge adds its cells a row from its first group on and takes them
    // away after its last: the running sum is each group's count.
    std::int64_t groupChanges[rowGroups + 1];
    std::fill_n(groupChanges, groups + 1, 0);
    forEachEdge(outline, [&](const FT_Vector &a, const FT_Vector &b) {
        const long topRow = std::min(a.y, b.y) >> 6;
        const long bottomRow = std::max(a.y, b.y) >> 6;
        if (a.y == b.y || bottomRow < tiles.top || topRow >= tiles.bottom)
            return;
        const std::int64_t rowCells = std::min(edgeRowCells(a, b), rowCellsCap);
        const long firstGroup = (std::max(topRow, tiles.top) - tiles.top) / groupRows;
        const long lastGroup = (std::min(bottomRow, tiles.bottom - 1) - tiles.top) / groupRows;
        groupChanges[firstGroup] += rowCells;
        groupChanges[lastGroup + 1] -= rowCells;
    });
    RowCells rowCells;
    std::int64_t group = 0, cells = 0, cellsSquared = 0;
    for (long g = 0; g < groups; ++g) {
        group += groupChanges[g];
        rowCells.densest = std::max(rowCells.densest, group);
        cells += group;
        cellsSquared += group * group;
    }
    rowCells.weighted = cells > 0 ? cellsSquared / cells : 0;
    return rowCells;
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

    // No row holds more than the cells of a row every edge crosses, nor more
    // than one per column and one left of them: most outlines have no
    // crowded rows, and are not looked at row by row.
    const OutlineCells outlineCells = estimatedCells(outline);
    const std::int64_t cells = outlineCells.all;
    RowCells rowCells;
    if (std::min<std::int64_t>(outlineCells.fullRow, columns + 1) > crowdedRowCells)
        rowCells = estimatedRowCells(outline, tiles);
    const std::int64_t outlineRows = std::max<long>(1, boxBottom - boxTop);
    const std::int64_t outlineColumns = std::max<long>(1, boxRight - boxLeft);

    tiles.stripWidth = columns;
    if (rowCells.weighted > crowdedRowCells) {
        const long best = std::lround(std::sqrt(double(rowCells.weighted) / stripCostRatio));
        const long strips = std::min({best, mostStrips, columns / narrowestStrip});
        if (strips > 1)
            tiles.stripWidth = (columns + strips - 1) / strips;
    }
    if (rowCells.densest > safeRowCells)
        tiles.stripWidth = std::min<long>(tiles.stripWidth, safeRowCells - 1);
    // Strips of nearly equal width rather than a narrow last one.
    const long strips = (columns + tiles.stripWidth - 1) / tiles.stripWidth;
    tiles.stripWidth = (columns + strips - 1) / strips;

    // Bands from the average density: the outline's cells spread over its box.
    const std::int64_t tileCells = tiles.stripWidth < columns ? cells * tiles.stripWidth / outlineColumns : cells;
    tiles.bandHeight = rows;
    if (tileCells > cellsPerTile)
        tiles.bandHeight = std::max<long>((rows + mostBands - 1) / mostBands,
                                          static_cast<long>(outlineRows * cellsPerTile / tileCells));
    tiles.bandHeight = std::clamp<long>(tiles.bandHeight, 1, rows);
    return tiles;
}

} // namespace Oru::Private::Graphics
