/*
 * Draws a rectangle of a run-length encoded image onto a destination by pairing the decoder with
 * blending callbacks. blendRleImage checks both formats, picks a pair by destination, source and
 * opacity, and lets decompressRle call it for each stretch. The destination address, stride and
 * opacity travel to the callbacks in one RleBlendData.
 */
#include "runtime/raster/rle_image_blend.h"

#include "runtime/raster/rle_decoder.h"
#include "runtime/raster/rle_row_callbacks.h"

namespace Oru::Private::Graphics {

namespace {

struct CallbackPair {
    RleRunCallback run;
    RleLiteralCallback literal;
};

enum class Destination { Argb32, Argb4444, Rgb565 };

// The table of callbacks by destination, source format and whether a
// constant alpha applies. RGB888 at full opacity copies; below it blends as
// ARGB32 with 3-byte pixels.
CallbackPair callbacksFor(Destination dest, bool rgb888, bool constAlpha)
{
    // Below full opacity both sources share the run callback, because the decoder hands over a
    // run's value as a 32-bit word, opaque for RGB888. Literals arrive as stored bytes, so there
    // the second template argument tells 4-byte pixels (1) from 3-byte ones (0).
    switch (dest) {
    case Destination::Argb32:
        if (!constAlpha)
            return rgb888 ? CallbackPair{blend_rle_rgb888_on_rgb32_rle, blend_rle_rgb888_on_rgb32_raw}
                          : CallbackPair{blend_rle_argb32_on_argb32_rle<0>, blend_rle_on_argb32_raw<0, 1>};
        return rgb888 ? CallbackPair{blend_rle_argb32_on_argb32_rle<1>, blend_rle_on_argb32_raw<1, 0>}
                      : CallbackPair{blend_rle_argb32_on_argb32_rle<1>, blend_rle_on_argb32_raw<1, 1>};
    case Destination::Argb4444:
        if (!constAlpha)
            return rgb888 ? CallbackPair{blend_rle_rgb888_on_argb16_rle, blend_rle_rgb888_on_argb16_raw}
                          : CallbackPair{blend_rle_argb32_on_argb16_rle<0>, blend_rle_on_argb16_raw<0, 1>};
        return rgb888 ? CallbackPair{blend_rle_argb32_on_argb16_rle<1>, blend_rle_on_argb16_raw<1, 0>}
                      : CallbackPair{blend_rle_argb32_on_argb16_rle<1>, blend_rle_on_argb16_raw<1, 1>};
    case Destination::Rgb565:
    default:
        if (!constAlpha)
            return rgb888 ? CallbackPair{blend_rle_rgb888_on_rgb16_rle, blend_rle_rgb888_on_rgb16_raw}
                          : CallbackPair{blend_rle_argb32_on_rgb16_rle<0>, blend_rle_on_rgb16_raw<0, 1>};
        return rgb888 ? CallbackPair{blend_rle_argb32_on_rgb16_rle<1>, blend_rle_on_rgb16_raw<1, 0>}
                      : CallbackPair{blend_rle_argb32_on_rgb16_rle<1>, blend_rle_on_rgb16_raw<1, 1>};
    }
}

} // namespace

// x and y select the part of the image, not a place in the destination. No destination size is
// passed, so w and h must already fit it.
bool blendRleImage(std::uint8_t *destination, int destBytesPerLine, PixelFormat destFormat, const RleImage &image,
                   int x, int y, int w, int h, int opacity)
{
    Destination dest;
    switch (destFormat) {
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
        dest = Destination::Argb32;
        break;
    case PixelFormat_ARGB4444_Premultiplied:
        dest = Destination::Argb4444;
        break;
    case PixelFormat_RGB565:
        dest = Destination::Rgb565;
        break;
    default:
        return false;
    }
    if (image.format != PixelFormat_RLE_ARGB32_Premultiplied && image.format != PixelFormat_RLE_RGB888)
        return false;
    // Nothing to draw counts as success, but only after the format checks, so an unsupported
    // format fails at any opacity.
    if (opacity <= 0)
        return true;
    // 255 still takes the constant-alpha path; values above 256 are treated as 256.
    const bool constAlpha = opacity < 256;
    const CallbackPair callbacks = callbacksFor(dest, image.format == PixelFormat_RLE_RGB888, constAlpha);
    // Can live on the stack, as decompressRle makes its callbacks before it returns.
    RleBlendData data{destination, destBytesPerLine, constAlpha ? opacity : 256};
    return decompressRle(image.data, image.dataSize, image.format, x, y, image.rowWidth, w, h, callbacks.run,
                         callbacks.literal, &data);
}

} // namespace Oru::Private::Graphics
