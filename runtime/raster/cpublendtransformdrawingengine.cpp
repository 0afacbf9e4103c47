/*
 * Forwards both transformed operations to the single routine blend_transformed, which does the
 * drawing. Each call first turns the engine's Texture into the plain SourceTexture view, and that
 * step also checks that the format can be sampled. The view borrows the pixel data, so the texture
 * must stay alive during the call.
 */
#include "runtime/raster/cpublendtransformdrawingengine.h"

#include "runtime/platforminterface/log.h"
#include "runtime/raster/blend_transformed.h"
#include "runtime/raster/transformed_fetch.h"

namespace Oru::PlatformInterface {

namespace {

constexpr OruError UnsupportedFormat = 100026;

// Run-length encoded and custom textures have no transformed fetch; they are
// refused loudly rather than drawn as nothing.
Private::Graphics::SourceTexture sourceTexture(const Texture &texture, std::uint32_t line)
{
    // The line number passed in differs per caller, 717 for images and 749 for alpha maps, so the
    // error shows which operation met the format.
    if (!Private::Graphics::transformedFetchFor(texture.format))
        error(line, UnsupportedFormat, texture.format);
    return {texture.data, texture.format, texture.width, texture.height, texture.bytesPerLine};
}

} // namespace

void CpuBlendTransformDrawingEngine::blendTransformedImage(DrawingDevice *device, const Transform &transform,
                                                           const RectF &destinationRect, const Texture &texture,
                                                           const RectF &sourceRect, const Rect &clip, int opacity,
                                                           BlendMode)
{
    // Images bring their own colours, so the colour argument, which only alpha maps use, is zero.
    Private::Graphics::blend_transformed(device->bits, device->bytesPerLine, device->format,
                                         sourceTexture(texture, 717), Rgba32(0), transform, destinationRect,
                                         device->size, sourceRect, clip, opacity);
}

void CpuBlendTransformDrawingEngine::blendTransformedAlphaMap(DrawingDevice *device, const Transform &transform,
                                                              const RectF &destinationRect, const Texture &texture,
                                                              const RectF &sourceRect, const Rect &clip, Rgba32 colour,
                                                              BlendMode)
{
    // 256 is full opacity: an alpha map's translucency comes from the alpha in colour instead.
    Private::Graphics::blend_transformed(device->bits, device->bytesPerLine, device->format,
                                         sourceTexture(texture, 749), colour, transform, destinationRect, device->size,
                                         sourceRect, clip, 256);
}

} // namespace Oru::PlatformInterface
