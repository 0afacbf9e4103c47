#include "runtime/raster/path_rasterizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private::Graphics {

namespace {

void *ftAlloc(FT_Memory, long size)
{
    return oru_malloc(static_cast<std::size_t>(size));
}

void ftFree(FT_Memory, void *block)
{
    oru_free(block);
}

void *ftRealloc(FT_Memory, long currentSize, long newSize, void *block)
{
    void *grown = oru_malloc(static_cast<std::size_t>(newSize));
    if (!grown)
        return nullptr;
    if (block) {
        std::memcpy(grown, block, static_cast<std::size_t>(currentSize < newSize ? currentSize : newSize));
        oru_free(block);
    }
    return grown;
}

// FreeType's memory goes through the runtime heap like every other allocation.
FT_MemoryRec_ rasterizerMemory{nullptr, ftAlloc, ftFree, ftRealloc};

// Created on first use and kept for the life of the program; paths are only
// drawn from the GUI task, so no lock.
FT_Library rasterizerLibrary()
{
    static FT_Library library = nullptr;
    if (!library) {
        if (FT_New_Library(&rasterizerMemory, &library) != 0) {
            library = nullptr;
            return nullptr;
        }
        FT_Add_Default_Modules(library);
    }
    return library;
}

// The rasterizer keeps the cells of a band in a fixed pool (16 KB, about 680
// cells); when a band needs more it throws the band's work away and retries
// at half the height, again and again. A long shallow edge (a 1 px line
// across the screen crosses ~1,700 cells in a handful of rows) paid for each
// retry. Bands planned so that their cells fit never retry.
constexpr std::int64_t cellsPerBand = 512;
// Each band walks the whole outline again; huge outlines take few enough.
constexpr long mostBands = 32;

// An upper bound on the cells the outline's edges cross (curves by their
// control polygon), from 26.6 coordinates: a cell per row and column crossed,
// one for an edge within a row.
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
            cells += 1 + (rows == 0 ? 0 : rows + std::abs(std::int64_t(b.x >> 6) - (a.x >> 6)));
        }
        first = last + 1;
    }
    return cells;
}

} // namespace

int rasterizePath(const FT_Outline *outline, const PlatformInterface::Rect &clip, PathSpanTarget *target)
{
    FT_Library library = rasterizerLibrary();
    if (!library)
        return FT_Err_Out_Of_Memory;
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = target;
    params.clip_box.xMin = clip.x1;
    params.clip_box.xMax = clip.x2 + 1;

    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    const long top = std::max<long>(clip.y1, box.yMin >> 6);
    const long bottom = std::min<long>(clip.y2 + 1, (box.yMax + 63) >> 6);
    const std::int64_t cells = estimatedCells(*outline);
    // A row lies in exactly one band and its cells come out the same in any
    // band, so the pixels do not depend on the banding.
    const long rows = bottom - top;
    long bandHeight = rows;
    if (cells > cellsPerBand)
        bandHeight = std::max((rows + mostBands - 1) / mostBands, static_cast<long>(rows * cellsPerBand / cells));
    int error = 0;
    for (long y = top; y < bottom && error == 0; y += bandHeight) {
        params.clip_box.yMin = y;
        params.clip_box.yMax = std::min(y + bandHeight, bottom);
        error = FT_Outline_Render(library, const_cast<FT_Outline *>(outline), &params);
    }
    return error;
}

void blendSpans(int y, int count, const FT_Span *spans, void *user)
{
    const PathSpanBlender blender(*static_cast<const PathSpanTarget *>(user));
    for (int i = 0; i < count; ++i)
        blender.blendSpan(y, spans[i].x, spans[i].len, spans[i].coverage);
}

bool blendOutlinePath(const PixelBufferView &destination, OutlineMapper *path,
                      const PlatformInterface::Transform *transform, const PlatformInterface::Rect &clip,
                      const PlatformInterface::Brush *fillBrush, const PlatformInterface::Brush *strokeBrush,
                      int opacity)
{
    if (!path) {
        PlatformInterface::log("Path not drawn: it could not be allocated\n");
        return false;
    }
    const PlatformInterface::Rect bounds(0, 0, static_cast<std::int16_t>(destination.width - 1),
                                         static_cast<std::int16_t>(destination.height - 1));
    const PlatformInterface::Rect area = clip & bounds;
    if (area.isEmpty())
        return true;
    path->setTransform(transform);
    const PlatformInterface::Brush *brushes[2] = {fillBrush, strokeBrush};
    for (int pass = 0; pass < 2; ++pass) {
        const PlatformInterface::Brush *brush = brushes[pass];
        if (!brush)
            continue;
        if (FT_Outline *outline = path->mapPathToOutline(pass == 0)) {
            PathSpanTarget target{&destination, brush, opacity};
            rasterizePath(outline, area, &target);
        }
        path->freeOutline();
    }
    return true;
}

} // namespace Oru::Private::Graphics
