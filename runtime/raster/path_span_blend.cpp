/*
 * Blends runs of equal coverage in one solid colour into rows of eight pixel formats. The
 * constructor settles once what stays the same from run to run: the alpha scaled by the opacity,
 * and the colour both straight and premultiplied. blendSpan then clips a run to the destination
 * and picks the loop for its format. Straight ARGB formats take a detour through premultiplied
 * words, while RGB332 is mixed with all three fields in one register.
 */
#include "runtime/raster/path_span_blend.h"

#include "runtime/platforminterface/log.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/solid_blends.h"
#include "runtime/raster/solid_rows.h"

namespace Oru::Private::Graphics {

namespace {

// RGB332 fields spread so that each can be scaled by 0..255 without touching
// its neighbours: red to bits 21-23, green to 10-12, blue to 0-1.
constexpr std::uint32_t widen332(std::uint32_t p)
{
    // The gaps leave room for a field times 255: red and green reach 7 * 255 = 1785, which fits 11
    // bits, and blue reaches 3 * 255 = 765, which fits the 10 bits below green.
    return ((p & 0xE0u) << 16) | ((p & 0x1Cu) << 8) | (p & 0x03u);
}

// A mix of weights summing to 255, divided by 255 with rounding in each field.
constexpr std::uint8_t narrow332(std::uint32_t x)
{
    // Adds to each field its own 256th and a half (128 at the field's base). A full red field of
    // 1785 becomes 1785 + 6 + 128 = 1919, and 1919 >> 8 is 7 again, so full values survive and
    // nothing carries into a neighbour.
    x = x + ((x >> 8) & 0xE01C03u) + 0x10000000u + 0x20000u + 0x80u;
    return static_cast<std::uint8_t>((((x >> 29) & 7u) << 5) | (((x >> 18) & 7u) << 2) | ((x >> 8) & 3u));
}

void blendRgb332(std::uint8_t &pixel, std::uint32_t coverage, std::uint32_t colourFields, std::uint32_t alpha)
{
    if (coverage == 0)
        return;
    const std::uint32_t t = coverage * alpha;
    // The rounded coverage * alpha / 255: coverage 128 with alpha 255 gives t = 32640 and m = 128,
    // leaving the old pixel a weight of 127.
    const std::uint32_t m = (t + t / 256 + 128) >> 8;
    pixel = narrow332((255 - m) * widen332(pixel) + m * colourFields);
}

// Straight ARGB32 pixels are blended premultiplied and stored straight again.
std::uint32_t blendStraight(std::uint32_t straight, std::uint32_t coverage, std::uint32_t colour, std::uint32_t alpha)
{
    // A pixel with alpha 0 becomes 0 here, so colour bits stored under zero alpha do not affect
    // the result.
    std::uint32_t premultiplied = premultiplyPixel(straight);
    blend_argb32_withAlpha(coverage, &premultiplied, 0, colour, alpha);
    return unpremultiplyPixel(premultiplied);
}

} // namespace

// Keeps a reference to the destination view, which must outlive the blender; the brush is read
// only here. Neither pointer in target may be null.
PathSpanBlender::PathSpanBlender(const PathSpanTarget &target) : m_destination(*target.destination)
{
    const PlatformInterface::Rgba32 brush = target.brush->color();
    const int opacity = target.opacity < 0 ? 0 : (target.opacity > 256 ? 256 : target.opacity);
    // Opacity 256 keeps the brush alpha exactly (256 * 255 >> 8 = 255), and 128 halves it to 127.
    const std::uint32_t alpha = (static_cast<std::uint32_t>(opacity) * brush.alpha()) >> 8;
    m_colour = PlatformInterface::Rgba32((alpha << 24) | (brush.value & 0x00FFFFFFu));
    m_premultiplied = m_colour.premultiplied().value;
    m_alpha = alpha;
    switch (m_destination.format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
    case PixelFormat_RGB888:
    case PixelFormat_RGB565:
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
    case PixelFormat_RGB332:
        break;
    default:
        PlatformInterface::error(88, 100029, m_destination.format);
    }
}

void PathSpanBlender::blendSpan(int y, int x, int count, std::uint32_t coverage) const
{
    if (coverage == 0 || y < 0 || y >= m_destination.height)
        return;
    // The left edge goes first because the right-hand limit depends on x: x = -3 with count 5
    // becomes x = 0 with count 2. A run wholly outside ends with count <= 0.
    if (x < 0) {
        count += x;
        x = 0;
    }
    if (count > m_destination.width - x)
        count = m_destination.width - x;
    if (count <= 0)
        return;
    std::uint8_t *row = m_destination.scanLine(y);
    const int end = x + count;
    switch (m_destination.format) {
    case PixelFormat_RGB32:
    case PixelFormat_ARGB32_Premultiplied: {
        // Anti-aliased edges come as single pixels; longer runs go through the row kernel.
        auto *pixels = reinterpret_cast<std::uint32_t *>(row);
        if (count == 1)
            blend_argb32_withAlpha(coverage, pixels, x, m_premultiplied, m_alpha);
        else
            blendCoverageRowArgb32(pixels + x, count, m_premultiplied, m_alpha, coverage);
        break;
    }
    case PixelFormat_ARGB32: {
        auto *pixels = reinterpret_cast<std::uint32_t *>(row);
        for (int i = x; i < end; ++i)
            pixels[i] = blendStraight(pixels[i], coverage, m_premultiplied, m_alpha);
        break;
    }
    case PixelFormat_RGB888:
        for (int i = x; i < end; ++i) {
            std::uint8_t *p = row + 3 * i;
            // The word is made opaque for the ARGB32 blend; its alpha byte is dropped when the
            // three colour bytes go back.
            std::uint32_t word = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            blend_argb32_withAlpha(coverage, &word, 0, m_premultiplied, m_alpha);
            p[0] = static_cast<std::uint8_t>(word);
            p[1] = static_cast<std::uint8_t>(word >> 8);
            p[2] = static_cast<std::uint8_t>(word >> 16);
        }
        break;
    case PixelFormat_RGB565: {
        auto *pixels = reinterpret_cast<std::uint16_t *>(row);
        const std::uint16_t colour = pack565(m_premultiplied);
        if (count == 1)
            blend_rgb565_withAlpha(coverage, pixels, x, colour, m_alpha);
        else
            blendCoverageRowRgb565(pixels + x, count, colour, m_alpha, coverage);
        break;
    }
    case PixelFormat_ARGB4444_Premultiplied: {
        auto *pixels = reinterpret_cast<std::uint16_t *>(row);
        const std::uint16_t colour = pack4444(m_premultiplied);
        // The 4-bit format takes its alpha as 0..15, so 255 becomes 15.
        for (int i = x; i < end; ++i)
            blend_argb4444_withAlpha(coverage, pixels, i, colour, m_alpha >> 4);
        break;
    }
    case PixelFormat_ARGB4444: {
        auto *pixels = reinterpret_cast<std::uint16_t *>(row);
        for (int i = x; i < end; ++i)
            pixels[i] = pack4444(blendStraight(expand4444(pixels[i]), coverage, m_premultiplied, m_alpha));
        break;
    }
    case PixelFormat_RGB332: {
        // Packs the straight colour, since blendRgb332 multiplies it by the alpha itself; the
        // premultiplied one would be scaled twice.
        const std::uint32_t colourFields = widen332(pack332(m_colour.value));
        for (int i = x; i < end; ++i)
            blendRgb332(row[i], coverage, colourFields, m_alpha);
        break;
    }
    default:
        break;
    }
}

} // namespace Oru::Private::Graphics
