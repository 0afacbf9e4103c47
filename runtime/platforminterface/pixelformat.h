// Pixel format numbering shared by textures, devices and the pixel pipeline.
#pragma once

#include <cstdint>

namespace Oru {

enum PixelFormat : std::uint8_t {
    PixelFormat_ARGB32 = 0,
    PixelFormat_ARGB32_Premultiplied = 1,
    PixelFormat_RGB32 = 2,
    PixelFormat_RGB888 = 3,
    PixelFormat_RGB565 = 4,
    PixelFormat_Alpha8 = 5,
    PixelFormat_Alpha1 = 6,
    PixelFormat_ARGB4444 = 7,
    PixelFormat_ARGB4444_Premultiplied = 8,
    PixelFormat_RGB332 = 9,
    PixelFormat_RLE_ARGB32 = 10,
    PixelFormat_RLE_ARGB32_Premultiplied = 11,
    PixelFormat_RLE_RGB32 = 12,
    PixelFormat_RLE_RGB888 = 13,
    PixelFormat_Custom = 128,
};

// Bits per pixel as a drawing device reports them: 0 for run-length encoded
// and custom formats, which have no plain CPU layout.
constexpr int bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
        return 32;
    case PixelFormat_RGB888:
        return 24;
    case PixelFormat_RGB565:
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
        return 16;
    case PixelFormat_Alpha8:
    case PixelFormat_RGB332:
        return 8;
    case PixelFormat_Alpha1:
        return 1;
    default:
        return 0;
    }
}

} // namespace Oru
