// Pixel addressing, format checks and run-length drawing shared by the 16- and
// 32-bit CPU engines.
#pragma once

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/platformtexture.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/raster/rle_image_blend.h"

#include <cstddef>
#include <cstdint>

namespace Oru::PlatformInterface::CpuEngineRows {

constexpr OruError UnsupportedFormat = 100026;
constexpr OruError BadRleStride = 146;
// The engine's texture view carries no data size; compiled run-length data
// ends with the last packet the decoder asks for.
constexpr std::size_t UnknownRleSize = ~std::size_t(0);

// Pixel x of row y of a device whose pixels are Pixel words.
template <typename Pixel>
inline Pixel *deviceRow(const DrawingDevice *device, int x, int y)
{
    return reinterpret_cast<Pixel *>(device->bits + y * device->bytesPerLine) + x;
}

// The first byte of pixel x of row y of a texture of whole-byte pixels.
inline const std::uint8_t *textureRow(const Texture &texture, int x, int y)
{
    return texture.data + y * texture.bytesPerLine + x * (bitsPerPixel(texture.format) / 8);
}

// Pixel x of row y of an alpha map, which may pack several pixels per byte.
inline PixelDataPointer alphaMapRow(const Texture &texture, int x, int y)
{
    const int bitIndex = x * bitsPerPixel(texture.format);
    return {const_cast<std::uint8_t *>(texture.data) + y * texture.bytesPerLine + bitIndex / 8,
            std::uint8_t(bitIndex % 8)};
}

// Alpha maps are 8- or 1-bit; any other texture format is fatal at line.
inline void requireAlphaMapFormat(const Texture &texture, std::uint32_t line)
{
    if (texture.format != PixelFormat_Alpha8 && texture.format != PixelFormat_Alpha1)
        error(line, UnsupportedFormat, texture.format);
}

// Blends the source part of compiled run-length data at destination, written
// as destFormat. A stride that does not hold whole pixels is fatal error 146,
// reported at strideErrorLine.
template <typename Pixel>
void blendRleTexture(const DrawingDevice *device, PixelFormat destFormat, Point destination, const Texture &texture,
                     const Rect &source, int opacity, std::uint32_t strideErrorLine)
{
    const int pixelSize = texture.format == PixelFormat_RLE_RGB888 ? 3 : 4;
    if (texture.bytesPerLine % pixelSize != 0)
        error(strideErrorLine, BadRleStride, texture.bytesPerLine, pixelSize);
    const Private::Graphics::RleImage image{texture.data, UnknownRleSize, texture.format,
                                            texture.bytesPerLine / pixelSize};
    Private::Graphics::blendRleImage(
        reinterpret_cast<std::uint8_t *>(deviceRow<Pixel>(device, destination.x, destination.y)), device->bytesPerLine,
        destFormat, image, source.x1, source.y1, source.width(), source.height(), opacity);
}

} // namespace Oru::PlatformInterface::CpuEngineRows
