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

} // namespace

int rasterizePath(const FT_Outline *outline, const PlatformInterface::Rect &clip, PathSpanTarget *target)
{
    return rasterizePathTiles(outline, planPathRasterTiles(*outline, clip), target);
}

int rasterizePathTiles(const FT_Outline *outline, const PathRasterTiles &tiles, PathSpanTarget *target)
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
    // A pixel lies in exactly one tile and its coverage comes out the same in
    // any tile, so the pixels do not depend on the tiling.
    int error = 0;
    for (long y = tiles.top; y < tiles.bottom && error == 0; y += tiles.bandHeight) {
        params.clip_box.yMin = y;
        params.clip_box.yMax = std::min(y + tiles.bandHeight, tiles.bottom);
        for (long x = tiles.left; x < tiles.right && error == 0; x += tiles.stripWidth) {
            params.clip_box.xMin = x;
            params.clip_box.xMax = std::min(x + tiles.stripWidth, tiles.right);
            error = FT_Outline_Render(library, const_cast<FT_Outline *>(outline), &params);
        }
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
