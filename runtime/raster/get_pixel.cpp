/*
 * Reads one pixel of any of six formats as a colour that is not premultiplied. Alpha8 holds
 * coverage only and takes its red, green and blue from the colour argument, which the other
 * formats ignore.
 */
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/single_pixels.h"

#include <cstring>

namespace Oru::Private {

PlatformInterface::Rgba32 getPixel(const std::uint8_t *pixel, PixelFormat format, PlatformInterface::Rgba32 colour)
{
    using PlatformInterface::Rgba32;
    std::uint32_t word = 0;
    std::uint16_t half = 0;
    switch (format) {
    case PixelFormat_ARGB32:
        // Copying the bytes puts no alignment demand on pixel.
        std::memcpy(&word, pixel, 4);
        return Rgba32(word);
    case PixelFormat_ARGB32_Premultiplied:
        std::memcpy(&word, pixel, 4);
        return Rgba32(Graphics::unpremultiplyPixel(word));
    case PixelFormat_RGB32:
        std::memcpy(&word, pixel, 4);
        return Rgba32(word | 0xFF000000u);
    case PixelFormat_RGB565:
        std::memcpy(&half, pixel, 2);
        return Rgba32(Graphics::expand565(half));
    case PixelFormat_RGB332:
        return Rgba32(Graphics::expand332(*pixel));
    case PixelFormat_Alpha8:
        // Coverage scales the colour's own alpha: 128 with coverage 128 gives 128 * 128 / 255 =
        // 64.
        return Rgba32((colour.value & 0x00FFFFFFu) | ((colour.alpha() * *pixel / 255) << 24));
    default:
        return Rgba32(0);
    }
}

} // namespace Oru::Private
