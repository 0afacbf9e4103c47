/*
 * Locates the ink and single pixels inside a coverage bitmap and describes the bitmap as a texture
 * that shares its data.
 */
#include "runtime/raster/alphamap.h"

namespace Oru::Private {

using PlatformInterface::PixelDataPointer;
using PlatformInterface::Rect;

Rect AlphaMap::contentRect() const
{
    // The right and bottom edges are inclusive, hence the - 1: width 20 with margins 2 and 3 gives
    // columns 2 to 16.
    return Rect(std::int16_t(leftMargin()), std::int16_t(topMargin()), std::int16_t(width - rightMargin() - 1),
                std::int16_t(height - bottomMargin() - 1));
}

PixelDataPointer AlphaMap::dataAtOffset(int x, int y) const
{
    auto *bytes = const_cast<std::uint8_t *>(data);
    if (bitsPerPixel == 8)
        return {bytes + x + y * width, 0};
    // At 1 bit per pixel, x = 10 lies in byte 1 of the row at bit 2.
    const int bitIndex = x * bitsPerPixel;
    return {bytes + bitIndex / 8 + y * stride(), std::uint8_t(bitIndex % 8)};
}

PlatformInterface::Texture AlphaMap::texture() const
{
    PlatformInterface::Texture t;
    t.data = data;
    t.format = bitsPerPixel == 1 ? PixelFormat_Alpha1 : PixelFormat_Alpha8;
    t.width = width;
    t.height = height;
    t.bitsPerPixel = bitsPerPixel;
    t.bytesPerLine = std::int16_t(stride());
    return t;
}

} // namespace Oru::Private
