/*
 * Draws rectangles, images and alpha maps straight into the pixels of RGB565 and premultiplied
 * ARGB4444 devices. Each operation first checks the device format, then branches on it, because
 * RGB565 keeps no alpha and blends with 8-bit weights, while ARGB4444 mostly works with 4-bit
 * weights from 0 to 15. Images are further split by texture format and opacity, so that plain
 * copies and conversions avoid blending. Rectangles and points are used as given, without
 * clipping, so callers must pass parts that lie inside both the device and the texture; only
 * rounded rectangles take a clip.
 */
#include "runtime/raster/cpudrawingengine16bpp.h"

#include "runtime/raster/cpuengine_pixel_rows.h"
#include "runtime/platforminterface/log.h"
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/rgb565_blend_tables.h"
#include "runtime/raster/rounded_rect.h"
#include "runtime/raster/single_pixels.h"
#include "runtime/raster/solid_blends.h"

#include <cstdint>
#include <cstring>

namespace Oru::PlatformInterface {

using namespace Private::Graphics;
using namespace CpuEngineRows;

namespace {

using DevicePixel = std::uint16_t;

bool isRgb565(const DrawingDevice *device)
{
    return device->format == PixelFormat_RGB565;
}

void requireSixteenBitFormat(const DrawingDevice *device, std::uint32_t line)
{
    if (device->format != PixelFormat_RGB565 && device->format != PixelFormat_ARGB4444_Premultiplied)
        error(line, UnsupportedFormat, device->format);
}

// Calls op(destination pixel, source pixel) for every pixel of the source part.
template <typename SourcePixel, typename Op>
void forEachPixel(const DrawingDevice *device, Point destination, const Texture &texture, const Rect &source, Op op)
{
    // Both row addresses are worked out afresh for each row, so the strides of texture and device
    // may differ. A source part without rows or columns touches nothing.
    for (int y = 0; y < source.height(); ++y) {
        const auto *src = reinterpret_cast<const SourcePixel *>(textureRow(texture, source.x1, source.y1 + y));
        std::uint16_t *dest = deviceRow<DevicePixel>(device, destination.x, destination.y + y);
        for (int x = 0; x < source.width(); ++x)
            op(dest[x], std::uint32_t(src[x]));
    }
}

// The 4-bit opacity used on ARGB4444 destinations.
std::uint32_t opacity4(int opacity)
{
    // Maps 0..256 to 0..15: 256 * 255 = 65280 gives 15 and 128 * 255 = 32640 gives 7. Anything up
    // to 16 gives 0, and 241 already gives 15.
    return std::uint32_t(opacity * 255) >> 12;
}

// RGB565 (or RGB332 packed to 5-6-5) source pixels at any opacity.
template <typename SourcePixel, std::uint32_t (*ToRgb565)(std::uint32_t)>
void blendOpaqueSixteen(const DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                        int opacity)
{
    if (isRgb565(device)) {
        const std::uint32_t k = std::uint32_t(opacity * 255 / 256);
        // The two weights are k + 1 and 256 - k, on a scale where 256 is the whole. Opacity 128
        // gives k = 127 and the weights 128 and 129; opacity 256 gives 256 and 1.
        const std::uint32_t sourceWeight = k + 1;
        const std::uint32_t destWeight = 255 - k + 1;
        forEachPixel<SourcePixel>(device, destination, texture, source, [=](std::uint16_t &d, std::uint32_t s) {
            const std::uint32_t p = ToRgb565(s);
            d = std::uint16_t(scale565(p, sourceWeight) + scale565(d, destWeight));
        });
        return;
    }
    const std::uint32_t o4 = opacity4(opacity);
    // Opacities up to 16 round to no weight at all, so the destination would only be mixed with
    // itself.
    if (o4 == 0)
        return;
    forEachPixel<SourcePixel>(device, destination, texture, source, [=](std::uint16_t &d, std::uint32_t s) {
        const std::uint32_t p = pack4444(expand565(ToRgb565(s)));
        // From opacity 241 up the source pixel replaces the destination without reading it. Below
        // that the two weights add up to 15, so for o4 = 7 the destination keeps 8 parts of 15.
        d = o4 == 15 ? std::uint16_t(p) : std::uint16_t(MUL4(p, o4) + MUL4(d, 15 - o4));
    });
}

std::uint32_t same565(std::uint32_t p)
{
    return p;
}
std::uint32_t rgb332To565(std::uint32_t p)
{
    return pack565(expand332(p));
}

// The stride error's line tells the device and texture formats apart.
void blendRle(const DrawingDevice *device, Point destination, const Texture &texture, const Rect &source, int opacity)
{
    const bool rgb888 = texture.format == PixelFormat_RLE_RGB888;
    const std::uint32_t strideErrorLine = isRgb565(device) ? (rgb888 ? 164 : 162) : (rgb888 ? 163 : 161);
    blendRleTexture<DevicePixel>(device, device->format, destination, texture, source, opacity, strideErrorLine);
}

} // namespace

CpuDrawingEngine16bpp &CpuDrawingEngine16bpp::instance()
{
    // A function-local static is built on the first call, so the engine is ready even when another
    // file's static constructor asks for it.
    static CpuDrawingEngine16bpp engine;
    return engine;
}

void CpuDrawingEngine16bpp::blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode)
{
    requireSixteenBitFormat(device, 394);
    const std::uint32_t c = colour.premultiplied().value;
    // A fill overwrites pixels without reading them. Source mode asks for that at any alpha, and
    // an opaque colour would hide the old pixel anyway.
    const bool fill = mode == BlendMode_Source || colour.alpha() == 255;
    auto *base = reinterpret_cast<std::uint16_t *>(device->bits);
    if (isRgb565(device)) {
        if (fill) {
            // The colour is packed before premultiplication here, since RGB565 has no alpha to
            // store. A translucent colour in Source mode is therefore written at full strength,
            // whereas the ARGB4444 fill below stores the premultiplied pixel.
            rectfill(base, pack565(colour.value), rect.x1, rect.y1, rect.width(), rect.height(), device->bytesPerLine);
            return;
        }
        // The destination's share of the blend; c is already premultiplied and carries its own
        // share.
        const std::uint32_t ia = 255 - alphaOf(c);
        // Read once: the pixel stores could alias the rectangle's fields.
        const int width = rect.width(), firstRow = rect.y1, lastRow = rect.y2;
        // Setting up the tables only pays off over enough pixels, so smaller rectangles are
        // blended one pixel at a time from the same c and ia.
        if (width * rect.height() < rgb565BlendTableMinimumPixels) {
            for (int y = firstRow; y <= lastRow; ++y) {
                std::uint16_t *row = deviceRow<DevicePixel>(device, rect.x1, y);
                for (int x = 0; x < width; ++x)
                    row[x] = blendOverRgb565(c, ia, row[x]);
            }
            return;
        }
        const Rgb565BlendTables tables(c, ia);
        for (int y = firstRow; y <= lastRow; ++y)
            tables.blendRow(deviceRow<DevicePixel>(device, rect.x1, y), width);
        return;
    }
    const std::uint16_t s = pack4444(c);
    if (fill) {
        rectfill(base, s, rect.x1, rect.y1, rect.width(), rect.height(), device->bytesPerLine);
        return;
    }
    // s is premultiplied, so it is added unscaled and only the destination is weighted. With an
    // alpha nibble of 8 the old pixel keeps 7 parts of 15.
    const std::uint32_t a = s >> 12;
    for (int y = rect.y1; y <= rect.y2; ++y) {
        std::uint16_t *row = deviceRow<DevicePixel>(device, rect.x1, y);
        for (int x = 0; x < rect.width(); ++x)
            row[x] = std::uint16_t(s + MUL4(row[x], 15 - a));
    }
}

void CpuDrawingEngine16bpp::blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour,
                                             int radius, BlendMode)
{
    requireSixteenBitFormat(device, 413);
    // The format is a template argument, so it is chosen once here and not again for each pixel.
    if (isRgb565(device))
        Private::blendRoundedRectWithFormat<PixelFormat_RGB565>(device, rect, clip, colour, radius);
    else
        Private::blendRoundedRectWithFormat<PixelFormat_ARGB4444_Premultiplied>(device, rect, clip, colour, radius);
}

void CpuDrawingEngine16bpp::blendImage(DrawingDevice *device, Point destination, const Texture &texture,
                                       const Rect &source, int opacity, BlendMode)
{
    requireSixteenBitFormat(device, 471);
    // These address the first pixel for the cases that step through the rows by stride themselves.
    // The forEachPixel and run-length cases work out their own addresses from the device and
    // texture.
    std::uint8_t *dest = reinterpret_cast<std::uint8_t *>(deviceRow<DevicePixel>(device, destination.x, destination.y));
    const std::uint8_t *src = textureRow(texture, source.x1, source.y1);
    const int width = source.width();
    const int height = source.height();
    switch (texture.format) {
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
        // RGB32 at full opacity needs no blending, only packing. This test must come first, as the
        // branches below would send these pixels through the ARGB32 blends.
        if (texture.format == PixelFormat_RGB32 && opacity >= 256) {
            const bool rgb565 = isRgb565(device);
            forEachPixel<std::uint32_t>(device, destination, texture, source,
                                        [rgb565](std::uint16_t &d, std::uint32_t s) {
                                            // The alpha nibble is forced to 15, so the result is
                                            // opaque whatever the unused top byte of the RGB32
                                            // pixel holds.
                                            d = rgb565 ? pack565(s) : std::uint16_t(pack4444(s) | 0xF000u);
                                        });
        } else if (!isRgb565(device)) {
            blend_argb32_on_argb16(dest, device->bytesPerLine, src, texture.bytesPerLine, width, height, opacity);
        } else if (opacity >= 256) {
            blend_argb32_on_rgb16(dest, device->bytesPerLine, src, texture.bytesPerLine, width, height);
        } else {
            blend_argb32_on_rgb16_const_alpha(dest, device->bytesPerLine, src, texture.bytesPerLine, width, height,
                                              opacity);
        }
        return;
    case PixelFormat_RGB565:
        if (isRgb565(device) && opacity >= 256) {
            for (int y = 0; y < height; ++y) {
                auto *d = reinterpret_cast<std::uint16_t *>(dest + y * device->bytesPerLine);
                const auto *s = reinterpret_cast<const std::uint16_t *>(src + y * texture.bytesPerLine);
                // Long rows go to memcpy, which requires that texture and device memory do not
                // overlap. Rows of up to 64 pixels are copied inline to spare the call: a width of
                // 10 takes two groups of four, then two single pixels.
                if (width > 64) {
                    std::memcpy(d, s, std::size_t(width) * 2);
                    continue;
                }
                int x = 0;
                for (; x + 4 <= width; x += 4) {
                    d[x] = s[x];
                    d[x + 1] = s[x + 1];
                    d[x + 2] = s[x + 2];
                    d[x + 3] = s[x + 3];
                }
                for (; x < width; ++x)
                    d[x] = s[x];
            }
            return;
        }
        blendOpaqueSixteen<std::uint16_t, same565>(device, destination, texture, source, opacity);
        return;
    case PixelFormat_RGB332:
        blendOpaqueSixteen<std::uint8_t, rgb332To565>(device, destination, texture, source, opacity);
        return;
    case PixelFormat_ARGB4444_Premultiplied:
        if (!isRgb565(device)) {
            const std::uint32_t o4 = opacity4(opacity);
            const bool scaled = opacity < 256;
            forEachPixel<std::uint16_t>(device, destination, texture, source, [=](std::uint16_t &d, std::uint32_t s) {
                // The source has to be scaled before the next line reads its alpha, because the
                // destination's weight must follow the reduced alpha. With the unscaled alpha a
                // faded opaque pixel would wipe out the background and leave the result too dark.
                if (scaled)
                    s = MUL4(s, o4);
                d = std::uint16_t(s + MUL4(d, 15 - (s >> 12)));
            });
        } else {
            const std::uint32_t k = std::uint32_t(opacity * 255 / 256);
            forEachPixel<std::uint16_t>(device, destination, texture, source, [k](std::uint16_t &d, std::uint32_t s) {
                // The blend runs at 8 bits per channel and is packed again at the end. Scaling by
                // k also scales the alpha, which then decides how much of the destination remains.
                const std::uint32_t p = BYTE_MUL_MAYBE_INLINE(expand4444(s), k);
                d = pack565(p + BYTE_MUL_MAYBE_INLINE(expand565(d), 255 - alphaOf(p)));
            });
        }
        return;
    case PixelFormat_RLE_ARGB32_Premultiplied:
    case PixelFormat_RLE_RGB888:
        blendRle(device, destination, texture, source, opacity);
        return;
    default:
        // Alpha maps end up here too, as they need a colour and are drawn by blendAlphaMap.
        error(472, UnsupportedFormat, texture.format);
    }
}

void CpuDrawingEngine16bpp::blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture,
                                          const Rect &source, Rgba32 colour, BlendMode)
{
    requireAlphaMapFormat(texture, 515);
    requireSixteenBitFormat(device, 514);
    const std::uint32_t c = colour.premultiplied().value;
    const std::uint32_t alpha = alphaOf(c);
    const bool rgb565 = isRgb565(device);
    // The packed colour is premultiplied. RGB565 loses the alpha in packing, so the 8-bit value is
    // kept beside it, while ARGB4444 still holds its alpha in the top nibble.
    const std::uint16_t packed = rgb565 ? pack565(c) : pack4444(c);
    for (int y = 0; y < source.height(); ++y) {
        std::uint16_t *dest = deviceRow<DevicePixel>(device, destination.x, destination.y + y);
        const PixelDataPointer row = alphaMapRow(texture, source.x1, source.y1 + y);
        for (int x = 0; x < source.width(); ++x) {
            // One-bit maps can start in the middle of a byte, hence the bit offset: x1 = 13 starts
            // at byte 1 with offset 5. Eight-bit maps have one byte per pixel and are read
            // directly.
            const std::uint32_t coverage = texture.format == PixelFormat_Alpha8
                                               ? row.data[x]
                                               : fetchAlphaMapCoverage(row.data, row.bitOffset, x);
            if (rgb565) {
                if (alpha == 255)
                    blend_rgb565(coverage, dest, x, packed);
                else
                    blend_rgb565_withAlpha(coverage, dest, x, packed, alpha);
            } else if (alpha == 255) {
                blend_argb4444(coverage, dest, x, packed);
            } else {
                // This blend gets the alpha on the 0..15 scale of the packed pixel, unlike the
                // RGB565 one, which gets 0..255.
                blend_argb4444_withAlpha(coverage, dest, x, packed, std::uint32_t(packed) >> 12);
            }
        }
    }
}

} // namespace Oru::PlatformInterface
