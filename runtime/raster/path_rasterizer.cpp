#include "runtime/raster/path_rasterizer.h"

#include <algorithm>
#include <cstring>

#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/raster/path_raster_tiles.h"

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

// One tile's render: the rows that reached the target tell where a render
// that gave up stopped.
struct TileRender {
    FT_Library library;
    const FT_Outline *outline;
    PathSpanTarget *target;
    long lastRow;
};

void blendTileSpans(int y, int count, const FT_Span *spans, void *user)
{
    auto *render = static_cast<TileRender *>(user);
    render->lastRow = y;
    blendSpans(y, count, spans, render->target);
}

// Renders the tile from (left, top) to (right, bottom), exclusive. A row
// whose cells in the tile exceed the rasterizer's pool stops it (the rows
// above are drawn: the rasterizer hands over rows in order, each band's once
// all of the band fitted); the rows from there are drawn again in the
// tile's two halves, cut again as needed. A strip of one column puts at most
// two cells in a row.
int renderTile(TileRender &render, long left, long top, long right, long bottom)
{
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.source = render.outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendTileSpans;
    params.user = &render;
    params.clip_box = FT_BBox{left, top, right, bottom};
    render.lastRow = top - 1;
    const int error = FT_Outline_Render(render.library, const_cast<FT_Outline *>(render.outline), &params);
    if (error != FT_Err_Raster_Overflow || right - left < 2)
        return error;
    const long resume = render.lastRow + 1;
    const long middle = left + (right - left) / 2;
    const int leftError = renderTile(render, left, resume, middle, bottom);
    return leftError != 0 ? leftError : renderTile(render, middle, resume, right, bottom);
}

} // namespace

int rasterizePath(const FT_Outline *outline, const PlatformInterface::Rect &clip, PathSpanTarget *target)
{
    const int error = rasterizePathTiles(outline, planPathRasterTiles(*outline, clip), target);
    if (error != 0)
        PlatformInterface::log("Path not drawn whole: rasterizer error %d\n", error);
    return error;
}

int rasterizePathTiles(const FT_Outline *outline, const PathRasterTiles &tiles, PathSpanTarget *target)
{
    FT_Library library = rasterizerLibrary();
    if (!library)
        return FT_Err_Out_Of_Memory;
    // A pixel lies in exactly one tile and its coverage comes out the same in
    // any tile, so the pixels do not depend on the tiling.
    TileRender render{library, outline, target, 0};
    int error = 0;
    for (long y = tiles.top; y < tiles.bottom && error == 0; y += tiles.bandHeight) {
        const long bandBottom = std::min(y + tiles.bandHeight, tiles.bottom);
        for (long x = tiles.left; x < tiles.right && error == 0; x += tiles.stripWidth)
            error = renderTile(render, x, y, std::min(x + tiles.stripWidth, tiles.right), bandBottom);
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
    path->setClip(area);
    const PlatformInterface::Brush *brushes[2] = {fillBrush, strokeBrush};
    bool drawn = true;
    for (int pass = 0; pass < 2; ++pass) {
        const PlatformInterface::Brush *brush = brushes[pass];
        if (!brush)
            continue;
        if (FT_Outline *outline = path->mapPathToOutline(pass == 0)) {
            PathSpanTarget target{&destination, brush, opacity};
            drawn = rasterizePath(outline, area, &target) == 0 && drawn;
        } else if (path->outlineRefused()) {
            drawn = false;
        }
        path->freeOutline();
    }
    return drawn;
}

} // namespace Oru::Private::Graphics
