#include "runtime/raster/drawingengine.h"

#include "runtime/raster/cpudrawingengines.h"
#include "runtime/platforminterface/log.h"
#include "runtime/raster/transformed_fetch.h"

namespace Oru::PlatformInterface {

namespace {

constexpr OruError NoFallbackEngine = 100023;
constexpr OruError UnsupportedFormat = 100026;

Rect rectAt(Point topLeft, const Rect &source)
{
    return Rect(topLeft, source.size());
}

// Every engine's table refers to this file, so whoever draws links the CPU
// engines in and has them registered before main.
[[maybe_unused]] const bool cpuEnginesRegistered = (registerCpuDrawingEngines(), true);

} // namespace

// A device naming its caller as fallback would recurse for ever; 8-bit and
// 24-bit devices and item buffers have no fallback at all. Both stop here
// (parameters 0 for the first, the device format and depth for the second).
DrawingEngine *DrawingEngine::fallbackFor(const DrawingDevice *device, std::uint32_t line)
{
    if (device->fallbackEngine == this)
        error(line, NoFallbackEngine);
    if (!device->fallbackEngine)
        error(line, NoFallbackEngine, device->format, device->bitsPerPixel());
    return device->fallbackEngine;
}

void DrawingEngine::blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode)
{
    DrawingEngine *fallback = fallbackFor(device, 629);
    synchronizeForCpuAccess(device, rect);
    fallback->blendRect(device, rect, colour, mode);
}

void DrawingEngine::blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour,
                                     int radius, BlendMode mode)
{
    DrawingEngine *fallback = fallbackFor(device, 650);
    synchronizeForCpuAccess(device, rect & clip);
    fallback->blendRoundedRect(device, rect, clip, colour, radius, mode);
}

void DrawingEngine::blendImage(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                               int opacity, BlendMode mode)
{
    DrawingEngine *fallback = fallbackFor(device, 671);
    synchronizeForCpuAccess(device, rectAt(destination, source));
    fallback->blendImage(device, destination, texture, source, opacity, mode);
}

void DrawingEngine::blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                                  Rgba32 colour, BlendMode mode)
{
    DrawingEngine *fallback = fallbackFor(device, 691);
    synchronizeForCpuAccess(device, rectAt(destination, source));
    fallback->blendAlphaMap(device, destination, texture, source, colour, mode);
}

void DrawingEngine::blendTransformedImage(DrawingDevice *device, const Transform &transform,
                                          const RectF &destinationRect, const Texture &texture, const RectF &sourceRect,
                                          const Rect &clip, int opacity, BlendMode mode)
{
    // The CPU path samples textures through a fetch per format; run-length
    // encoded and custom textures have none.
    if (!Private::Graphics::transformedFetchFor(texture.format))
        error(717, UnsupportedFormat, texture.format);
    DrawingEngine *fallback = fallbackFor(device, 721);
    synchronizeForCpuAccess(device, transform.map(destinationRect).toAlignedRect());
    fallback->blendTransformedImage(device, transform, destinationRect, texture, sourceRect, clip, opacity, mode);
}

void DrawingEngine::blendTransformedAlphaMap(DrawingDevice *device, const Transform &transform,
                                             const RectF &destinationRect, const Texture &texture,
                                             const RectF &sourceRect, const Rect &clip, Rgba32 colour, BlendMode mode)
{
    DrawingEngine *fallback = fallbackFor(device, 753);
    synchronizeForCpuAccess(device, transform.map(destinationRect).toAlignedRect());
    fallback->blendTransformedAlphaMap(device, transform, destinationRect, texture, sourceRect, clip, colour, mode);
}

void DrawingEngine::synchronizeForCpuAccess(DrawingDevice *, const Rect &) {}

} // namespace Oru::PlatformInterface
