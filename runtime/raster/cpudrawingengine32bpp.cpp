/*
 * Draws rectangles, images and alpha maps into devices addressed as 32-bit pixels, working in
 * premultiplied ARGB32. Image formats that differ from this are widened first, and each row then
 * goes to one of two composers: a fixed-weight mix for formats without alpha, or source-over for
 * formats with it. Full-opacity RGB32 and RGB565 skip composing and are copied or converted
 * directly. Except for rounded rectangles, nothing is clipped here, so the parts passed in must
 * lie inside the device and the texture.
 */
#include "runtime/raster/cpudrawingengine32bpp.h"

#include "runtime/raster/cpuengine_pixel_rows.h"
#include "runtime/platforminterface/log.h"
#include "runtime/raster/convert_rows.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/rounded_rect.h"
#include "runtime/raster/single_pixels.h"
#include "runtime/raster/solid_blends.h"
#include "runtime/raster/solid_rows.h"
#include "runtime/raster/source_over.h"

#include <cstdint>
#include <cstring>

namespace Oru::PlatformInterface {

using namespace Private::Graphics;
using namespace CpuEngineRows;

namespace {

using DevicePixel = std::uint32_t;

// Pixels widened to premultiplied ARGB32 and composed by a row operation,
// in chunks through a small stack buffer.
template <std::uint32_t (*Widen)(std::uint32_t), typename SourcePixel, typename Compose>
void blendWidenedRows(const DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                      Compose compose)
{
    // A fixed chunk keeps the buffer at 256 bytes of stack for any width, with no allocation.
    constexpr int Chunk = 64;
    std::uint32_t buffer[Chunk];
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto *src = reinterpret_cast<const SourcePixel *>(textureRow(texture, source.x1, source.y1 + y));
        std::uint32_t *dest = deviceRow<DevicePixel>(device, destination.x, destination.y + y);
        for (int x = 0; x < width; x += Chunk) {
            // The last chunk may be short: a width of 150 is composed as 64, 64 and 22 pixels. The
            // composer must use up the buffer before it returns, because the next chunk overwrites
            // it.
            const int n = width - x < Chunk ? width - x : Chunk;
            for (int i = 0; i < n; ++i)
                buffer[i] = Widen(src[x + i]);
            compose(dest + x, buffer, n);
        }
    }
}

// Rows already in premultiplied ARGB32: composed straight from the texture.
template <typename Compose>
void blendArgb32Rows(const DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                     Compose compose)
{
    for (int y = 0; y < source.height(); ++y)
        compose(deviceRow<DevicePixel>(device, destination.x, destination.y + y),
                reinterpret_cast<const std::uint32_t *>(textureRow(texture, source.x1, source.y1 + y)), source.width());
}

// pixel = (source * k + pixel * (255 - k)) / 255 per channel.
void mixRow(std::uint32_t *dest, const std::uint32_t *src, int count, std::uint32_t k)
{
    for (int i = 0; i < count; ++i)
        dest[i] = INTERPOLATE_PIXEL_255(src[i], k, dest[i], 255 - k);
}

} // namespace

CpuDrawingEngine32bpp &CpuDrawingEngine32bpp::instance()
{
    static CpuDrawingEngine32bpp engine;
    return engine;
}

void CpuDrawingEngine32bpp::blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode)
{
    const std::uint32_t c = colour.premultiplied().value;
    const int width = rect.width();
    // Both cases store the premultiplied colour without reading the destination. In Source mode a
    // translucent colour therefore replaces the old pixel, alpha included.
    if (mode == BlendMode_Source || alphaOf(c) == 255) {
        rectfill32(deviceRow<DevicePixel>(device, rect.x1, rect.y1), c, width, rect.height(), device->bytesPerLine);
        return;
    }
    // y2 is the last row of the rectangle and is drawn too, so a rectangle with y2 below y1 draws
    // nothing.
    for (int y = rect.y1; y <= rect.y2; ++y)
        blendSolidRowArgb32(deviceRow<DevicePixel>(device, rect.x1, y), width, c);
}

void CpuDrawingEngine32bpp::blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour,
                                             int radius, BlendMode)
{
    // The pixel size decides which version runs; any depth other than 32 takes the RGB888 one.
    if (device->bitsPerPixel() == 32)
        Private::blendRoundedRectWithFormat<PixelFormat_ARGB32_Premultiplied>(device, rect, clip, colour, radius);
    else
        Private::blendRoundedRectWithFormat<PixelFormat_RGB888>(device, rect, clip, colour, radius);
}

void CpuDrawingEngine32bpp::blendImage(DrawingDevice *device, Point destination, const Texture &texture,
                                       const Rect &source, int opacity, BlendMode)
{
    // Rescales opacity from 0..256 to a weight of 0..255, the range both composers take: 256 gives
    // 255, 128 gives 127, and 1 gives 0.
    const auto k = std::uint32_t(opacity * 255 / 256);
    // For sources without alpha: opacity alone sets the weights, k for the source and 255 - k for
    // the destination.
    const auto mixWithWeight = [k](std::uint32_t *dest, const std::uint32_t *src, int count) {
        mixRow(dest, src, count, k);
    };
    // For premultiplied sources: each pixel's own alpha counts as well, with k as an extra
    // constant alpha.
    const auto sourceOver = [k](std::uint32_t *dest, const std::uint32_t *src, int count) {
        comp_func_SourceOver(dest, src, count, k);
    };
    switch (texture.format) {
    case PixelFormat_ARGB32_Premultiplied:
        // At zero opacity the source adds nothing, so the rows are not visited at all.
        if (opacity > 0)
            blendArgb32Rows(device, destination, texture, source, sourceOver);
        return;
    case PixelFormat_RGB32:
        if (opacity >= 256) {
            // Both sides use four bytes per pixel, so whole rows can be copied, including the top
            // byte as the texture has it. The copy goes row by row because the strides may differ.
            for (int y = 0; y < source.height(); ++y)
                std::memcpy(deviceRow<DevicePixel>(device, destination.x, destination.y + y),
                            textureRow(texture, source.x1, source.y1 + y), std::size_t(source.width()) * 4);
        } else if (opacity > 0) {
            blendArgb32Rows(device, destination, texture, source, mixWithWeight);
        }
        return;
    case PixelFormat_RGB565:
        // At full opacity the mix with weight 255 gives the expanded pixel itself.
        if (opacity >= 256) {
            expandRgb565Rows(
                reinterpret_cast<std::uint8_t *>(deviceRow<DevicePixel>(device, destination.x, destination.y)),
                device->bytesPerLine, textureRow(texture, source.x1, source.y1), texture.bytesPerLine, source.width(),
                source.height());
        } else if (opacity > 0) {
            blendWidenedRows<expand565, std::uint16_t>(device, destination, texture, source, mixWithWeight);
        }
        return;
    case PixelFormat_ARGB4444_Premultiplied:
        if (opacity > 0)
            blendWidenedRows<expand4444, std::uint16_t>(device, destination, texture, source, sourceOver);
        return;
    case PixelFormat_RGB332:
        // There is no separate path for full opacity: with k = 255 the destination's weight is 0
        // and the mix returns the widened pixel.
        if (opacity > 0)
            blendWidenedRows<expand332, std::uint8_t>(device, destination, texture, source, mixWithWeight);
        return;
    // Opacity is not tested here as in the other cases; the run-length blend receives it
    // unchanged, zero included.
    case PixelFormat_RLE_ARGB32_Premultiplied:
    case PixelFormat_RLE_RGB888:
        // Every 32-bit device is written as premultiplied ARGB32.
        blendRleTexture<DevicePixel>(device, PixelFormat_ARGB32_Premultiplied, destination, texture, source, opacity,
                                     texture.format == PixelFormat_RLE_RGB888 ? 159 : 160);
        return;
    default:
        // Formats without a blit here (alpha maps, 24-bit and custom
        // textures) draw nothing.
        return;
    }
}

void CpuDrawingEngine32bpp::blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture,
                                          const Rect &source, Rgba32 colour, BlendMode)
{
    // Only 8- and 1-bit coverage is drawn; other formats draw nothing.
    if (texture.format != PixelFormat_Alpha8 && texture.format != PixelFormat_Alpha1)
        return;
    const std::uint32_t c = colour.premultiplied().value;
    const std::uint32_t alpha = alphaOf(c);
    // A fully transparent colour leaves every pixel as it was, whatever the coverage.
    if (alpha == 0)
        return;
    for (int y = 0; y < source.height(); ++y) {
        std::uint32_t *dest = deviceRow<DevicePixel>(device, destination.x, destination.y + y);
        // The row starts at a byte and a bit offset, since a 1-bit map can begin inside a byte: x1
        // = 10 gives byte 1, offset 2.
        const PixelDataPointer row = alphaMapRow(texture, source.x1, source.y1 + y);
        for (int x = 0; x < source.width(); ++x) {
            const std::uint32_t coverage = texture.format == PixelFormat_Alpha8
                                               ? row.data[x]
                                               : fetchAlphaMapCoverage(row.data, row.bitOffset, x);
            // An opaque colour needs only the coverage as its weight; otherwise the colour's alpha
            // is passed along to be combined with it.
            if (alpha == 255)
                blend_argb32(coverage, dest, x, c);
            else
                blend_argb32_withAlpha(coverage, dest, x, c, alpha);
        }
    }
}

} // namespace Oru::PlatformInterface
