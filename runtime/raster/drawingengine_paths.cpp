#include "runtime/raster/drawingengine.h"

#if defined(ORU_HAVE_PATH_RASTERIZER)
#include "runtime/raster/outline_mapper.h"
#include "runtime/raster/path_rasterizer.h"
#include "runtime/raster/pixel_buffer_view.h"
#endif

namespace Oru::PlatformInterface {

#if defined(ORU_HAVE_PATH_RASTERIZER)

using Private::Graphics::OutlineMapper;

// The base path operations are the CPU path code: a port engine that draws
// paths itself overrides all three, so the paths reaching here are mappers.
DrawingEngine::Path *DrawingEngine::allocatePath(const PathData *path, PathFillRule fillRule)
{
    return OutlineMapper::create(path, fillRule);
}

void DrawingEngine::setStrokeProperties(Path *path, const StrokeProperties &properties)
{
    static_cast<OutlineMapper *>(path)->setStrokeProperties(properties);
}

void DrawingEngine::blendPath(DrawingDevice *device, Path *path, const Transform &transform, const Rect &clip,
                              const Brush *fillBrush, const Brush *strokeBrush, int opacity, BlendMode)
{
    synchronizeForCpuAccess(device, clip);
    const Private::Graphics::PixelBufferView destination{device->format, device->size.width, device->size.height,
                                                         device->bits, device->bytesPerLine};
    Private::Graphics::blendOutlinePath(destination, static_cast<OutlineMapper *>(path), &transform, clip, fillBrush,
                                        strokeBrush, opacity);
}

#else

// Built without the CPU rasterizer (the board, whose GPU engine draws paths):
// no CPU path can be prepared, and callers skip what allocatePath refuses.
DrawingEngine::Path *DrawingEngine::allocatePath(const PathData *, PathFillRule)
{
    return nullptr;
}

void DrawingEngine::setStrokeProperties(Path *, const StrokeProperties &) {}

void DrawingEngine::blendPath(DrawingDevice *device, Path *, const Transform &, const Rect &clip, const Brush *,
                              const Brush *, int, BlendMode)
{
    synchronizeForCpuAccess(device, clip);
}

#endif

} // namespace Oru::PlatformInterface
