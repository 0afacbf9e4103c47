/*
 * Maps a texture's pixel format to its bits per pixel and, where the pixel pipeline has one, its
 * row fetch function. isTextureFormat() depends on the numeric order of the PixelFormat values,
 * while getTextureLayout() lists them by name, so a new format has to be added to both
 * consistently.
 */
#include "runtime/images/texturelayout.h"

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

bool isTextureFormat(unsigned format)
{
    // The range up to PixelFormat_RLE_RGB888 counts except for plain RGB888; above it,
    // PixelFormat_Custom is the one value accepted.
    return format <= PixelFormat_RLE_RGB888 ? format != PixelFormat_RGB888 : format == PixelFormat_Custom;
}

TextureLayout getTextureLayout(PixelFormat format)
{
    int bits;
    switch (format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
    case PixelFormat_RLE_ARGB32:
    case PixelFormat_RLE_ARGB32_Premultiplied:
    case PixelFormat_RLE_RGB32:
        bits = 32;
        break;
    case PixelFormat_RGB565:
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
        bits = 16;
        break;
    case PixelFormat_Alpha8:
    case PixelFormat_RGB332:
        bits = 8;
        break;
    case PixelFormat_Alpha1:
        bits = 1;
        break;
    case PixelFormat_RLE_RGB888:
        bits = 24;
        break;
    case PixelFormat_Custom:
        bits = 0;
        break;
    default:
        PlatformInterface::error(553, 23, format);
    }
    // The pixel pipeline's table has a row fetch exactly for the plain formats.
    const Graphics::PixelLayout *layout = Graphics::pixelLayoutFor(format);
    return {format, static_cast<std::uint8_t>(bits), layout ? layout->fetchRow : nullptr};
}

} // namespace Oru::Private
