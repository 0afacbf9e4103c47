// Pixel addressing and error codes shared by the 16- and 32-bit CPU engines.
#pragma once

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/platformtexture.h"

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

} // namespace Oru::PlatformInterface::CpuEngineRows
