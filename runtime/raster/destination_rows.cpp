/*
 * Converts runs of destination pixels to 32-bit words and back, so that blending needs to know one
 * pixel type only. destFetch and destStore look their row functions up by dest.format, while the
 * RGB16 and RGB332 pairs convert pixel by pixel with fixed helpers. A caller fetches a run,
 * changes it through the returned pointer and stores it at the same x and y.
 */
#include "runtime/raster/destination_rows.h"

#include "runtime/raster/pixel_layouts.h"
#include "runtime/raster/pixel_packing.h"

namespace Oru::Private::Graphics {

std::uint32_t *destFetch(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count)
{
    const PixelLayout &layout = pixelLayouts[dest.format];
    return const_cast<std::uint32_t *>(layout.fetchRow(buffer, dest.scanLine(y), x, count));
}

void destStore(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count)
{
    const PixelLayout &layout = pixelLayouts[dest.format];
    const auto store = (!layout.hasAlpha && !layout.isPremultiplied) ? layout.storeOpaqueRow : layout.storeRow;
    store(dest.scanLine(y), src, x, count);
}

std::uint32_t *destFetchARGB32P(std::uint32_t *, const PixelBufferView &dest, int x, int y, int)
{
    // buffer stays untouched here, so callers must use the returned pointer; what they write
    // through it needs no store.
    return reinterpret_cast<std::uint32_t *>(dest.scanLine(y)) + x;
}

std::uint32_t *destFetchRGB16(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count)
{
    // x is added after the cast and so counts pixels: x = 3 starts 6 bytes into the row.
    const auto *row = reinterpret_cast<const std::uint16_t *>(dest.scanLine(y)) + x;
    for (int i = 0; i < count; ++i)
        buffer[i] = expand565(row[i]);
    return buffer;
}

void destStoreRGB16(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count)
{
    auto *row = reinterpret_cast<std::uint16_t *>(dest.scanLine(y)) + x;
    for (int i = 0; i < count; ++i)
        row[i] = pack565(src[i]);
}

std::uint32_t *destFetchRGB332(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count)
{
    const std::uint8_t *row = dest.scanLine(y) + x;
    for (int i = 0; i < count; ++i)
        buffer[i] = expand332(row[i]);
    return buffer;
}

void destStoreRGB332(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count)
{
    std::uint8_t *row = dest.scanLine(y) + x;
    for (int i = 0; i < count; ++i)
        row[i] = pack332(src[i]);
}

} // namespace Oru::Private::Graphics
