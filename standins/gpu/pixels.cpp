/*
 * Converts pixels between their memory formats and premultiplied 0xAARRGGBB words, and blends in
 * that form. surfaceOf describes a buffer for one command; fetchPixel and storePixel then find the
 * pixel through pixelOffset and convert it. blendPixel joins the two by fetching the target where
 * needed, mixing, and storing the result. Coordinates are not checked, so callers must clip to the
 * surface first.
 */
#include "standins/gpu/pixels.h"

#include <cstring>

namespace VexaSim::Detail {

namespace {

// Copying bytes avoids alignment and aliasing trouble with the raw pointer; the same holds for the
// other load and save helpers.
std::uint32_t load32(const unsigned char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t load16(const unsigned char *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void save32(unsigned char *p, std::uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void save16(unsigned char *p, std::uint16_t v)
{
    std::memcpy(p, &v, 2);
}

std::uint32_t channel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// The high bits are repeated in the low ones so that the full range is reached: 31 becomes 255 and
// 16 becomes 132. Alpha is set to 255.
std::uint32_t expand565(std::uint16_t v)
{
    const std::uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Drops the low bits without rounding, so a value from expand565 packs back to itself.
std::uint16_t pack565(std::uint32_t p)
{
    return std::uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

std::uint32_t expand4444(std::uint16_t v)
{
    std::uint32_t out = 0;
    // Multiplying by 17 repeats the nibble: 0xA becomes 0xAA and 0xF becomes 0xFF.
    for (int i = 0; i < 4; ++i)
        out |= (((v >> (4 * i)) & 0xF) * 17u) << (8 * i);
    return out;
}

std::uint16_t pack4444(std::uint32_t p)
{
    return std::uint16_t(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
}

} // namespace

unsigned bytesPerPixel(std::uint8_t format)
{
    switch (format) {
    case VEXA_BGRA8888:
    case VEXA_BGRX8888:
        return 4;
    case VEXA_BGR565:
    case VEXA_BGRA4444:
        return 2;
    case VEXA_A8:
        return 1;
    default:
        return 0;
    }
}

Surface surfaceOf(const vexa_buffer_t &buffer, bool premultiplied)
{
    Surface s;
    s.base = reinterpret_cast<unsigned char *>(buffer.address);
    s.width = buffer.width;
    s.height = buffer.height;
    s.stride = buffer.stride;
    s.tiled = buffer.tiled == VEXA_TILED;
    s.format = buffer.format;
    s.premultiplied = premultiplied;
    // VEXA_IMAGE_OPAQUE is 0, so a zeroed field means opaque. The flag affects fetches from a
    // target as well as from a source.
    s.opaque = buffer.transparency_mode == VEXA_IMAGE_OPAQUE;
    return s;
}

std::size_t pixelOffset(const Surface &surface, int x, int y)
{
    const std::size_t bpp = bytesPerPixel(surface.format);
    if (!surface.tiled)
        return std::size_t(y) * std::size_t(surface.stride) + std::size_t(x) * bpp;
    // Bands of 4 rows, each a row of 4 x 4 tiles stored one after another,
    // pixels row by row inside a tile. The last band and the last tile of a
    // band are as tall and wide as what is left, so the layout fits in
    // height x stride bytes like a linear one.
    const int band = y / 4;
    // Rows in this band, fewer than 4 only at the bottom edge; the tiles of a short band take less
    // room.
    const std::size_t rows = std::size_t(surface.height - band * 4 < 4 ? surface.height - band * 4 : 4);
    const int tile = x / 4;
    const std::size_t columns = std::size_t(surface.width - tile * 4 < 4 ? surface.width - tile * 4 : 4);
    // Whole bands, then whole tiles of this band, then the place inside the tile. For a 10 x 8
    // surface with 4-byte pixels and stride 40, (9, 5) is in band 1 and tile 2, which is 2 columns
    // wide: 160 + 128 + (1 x 2 + 1) x 4 = 300.
    return std::size_t(band) * 4 * std::size_t(surface.stride) + std::size_t(tile) * 4 * rows * bpp +
           (std::size_t(y % 4) * columns + std::size_t(x % 4)) * bpp;
}

std::uint32_t scalePixel(std::uint32_t pixel, std::uint32_t a)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= mul255(channel(pixel, shift), a) << shift;
    return out;
}

std::uint32_t multiplyPixels(std::uint32_t p, std::uint32_t q)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= mul255(channel(p, shift), channel(q, shift)) << shift;
    return out;
}

// Alpha stays as it is and scales the colour channels: 0x80FF0000 becomes 0x80800000.
std::uint32_t premultiply(std::uint32_t straight)
{
    const std::uint32_t a = straight >> 24;
    if (a == 255)
        return straight;
    return (a << 24) | (mul255(channel(straight, 16), a) << 16) | (mul255(channel(straight, 8), a) << 8) |
           mul255(channel(straight, 0), a);
}

std::uint32_t unpremultiply(std::uint32_t pm)
{
    const std::uint32_t a = pm >> 24;
    if (a == 255)
        return pm;
    // Avoids dividing by zero; no colour can be recovered at alpha 0.
    if (a == 0)
        return 0;
    // c x 255 / a, rounded, through a 16.16 reciprocal as the CPU engines do.
    const std::uint32_t factor = 0xFF00FFu / a;
    // At alpha 128 the factor is 130561, so a channel of 64 returns to 128. The product fits in 32
    // bits even for alpha 1 and channel 255, and the mask keeps each result within its own byte.
    std::uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((channel(pm, shift) * factor + 0x8000) >> 16) & 0xFF) << shift;
    return out;
}

std::uint32_t premultipliedColor(vexa_color_t color)
{
    // 0xAABBGGRR -> 0xAARRGGBB
    const std::uint32_t argb = (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
    return premultiply(argb);
}

std::uint32_t fetchPixel(const Surface &s, int x, int y)
{
    const unsigned char *p = s.base + pixelOffset(s, x, y);
    switch (s.format) {
    case VEXA_BGRA8888: {
        std::uint32_t v = load32(p);
        // Alpha is forced before premultiplying, so the stored colour of an opaque straight pixel
        // comes through unscaled.
        if (s.opaque)
            v |= 0xFF000000u;
        return s.premultiplied ? v : premultiply(v);
    }
    case VEXA_BGRX8888:
        return load32(p) | 0xFF000000u;
    case VEXA_BGR565:
        return expand565(load16(p));
    case VEXA_BGRA4444: {
        std::uint32_t v = expand4444(load16(p));
        if (s.opaque)
            v |= 0xFF000000u;
        return s.premultiplied ? v : premultiply(v);
    }
    case VEXA_A8: {
        const std::uint32_t a = s.opaque ? 255u : *p;
        return a * 0x01010101u; // white at that alpha
    }
    default:
        return 0;
    }
}

// The inverse of fetchPixel up to what the format can hold. BGR565 keeps the premultiplied colour
// and loses alpha, while A8 keeps alpha alone.
void storePixel(const Surface &s, int x, int y, std::uint32_t pm)
{
    unsigned char *p = s.base + pixelOffset(s, x, y);
    switch (s.format) {
    case VEXA_BGRA8888:
        save32(p, s.premultiplied ? pm : unpremultiply(pm));
        break;
    case VEXA_BGRX8888:
        save32(p, (s.premultiplied ? pm : unpremultiply(pm)) | 0xFF000000u);
        break;
    case VEXA_BGR565:
        save16(p, pack565(pm));
        break;
    case VEXA_BGRA4444:
        save16(p, pack4444(s.premultiplied ? pm : unpremultiply(pm)));
        break;
    case VEXA_A8:
        *p = std::uint8_t(pm >> 24);
        break;
    default:
        break;
    }
}

// The source is already premultiplied, and coverage runs from 0 to 255. Any blend mode other than
// VEXA_BLEND_SRC_OVER is handled as a copy.
void blendPixel(const Surface &target, int x, int y, std::uint32_t source, unsigned coverage, vexa_blend_t blend)
{
    if (coverage == 0)
        return;
    if (blend == VEXA_BLEND_SRC_OVER) {
        const std::uint32_t a = source >> 24;
        std::uint32_t out = 0;
        if (coverage == 255) {
            if (a == 0)
                return;
            // An opaque source replaces the target, so the fetch is skipped.
            const std::uint32_t d = a == 255 ? 0 : scalePixel(fetchPixel(target, x, y), 255 - a);
            for (int shift = 0; shift < 32; shift += 8) {
                // Saturating: a source that is not validly premultiplied must
                // not carry into the next channel.
                const std::uint32_t sum = channel(source, shift) + channel(d, shift);
                out |= (sum > 255 ? 255 : sum) << shift;
            }
        } else {
            // Under partial coverage the source (weight coverage) and the
            // target (weight 255 - coverage x alpha / 255) mix with one rounding.
            const std::uint32_t k = 255 - mul255(coverage, a);
            const std::uint32_t d = fetchPixel(target, x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t t = channel(source, shift) * coverage + channel(d, shift) * k;
                const std::uint32_t v = (t + (t >> 8) + 128) >> 8;
                // Limited for the same reason as the sum at full coverage: an invalid source could
                // exceed 255.
                out |= (v > 255 ? 255 : v) << shift;
            }
        }
        storePixel(target, x, y, out);
        return;
    }
    if (coverage == 255) {
        storePixel(target, x, y, source);
        return;
    }
    // Copy under partial coverage: the coverage mixes source and target.
    const std::uint32_t d = fetchPixel(target, x, y);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The weights add up to 255, so the result cannot pass 255 and needs no limit. Alpha is
        // mixed like the colours.
        const std::uint32_t t = channel(source, shift) * coverage + channel(d, shift) * (255 - coverage);
        out |= ((t + (t >> 8) + 128) >> 8) << shift;
    }
    storePixel(target, x, y, out);
}

} // namespace VexaSim::Detail
