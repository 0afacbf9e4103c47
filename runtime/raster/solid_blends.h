// Solid-colour blends of one destination pixel with a coverage 0..255. The
// colour is premultiplied and already in the destination's format. The plain
// variants are for opaque colours, the _withAlpha variants for translucent ones.
#pragma once

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"

#include <cstdint>

namespace Oru::Private::Graphics {

// The partial weights coverage and 255 - coverage sum to 255, which fits only an opaque colour; a
// translucent one would darken the pixel.
inline void blend_argb32(std::uint32_t coverage, std::uint32_t *values, int index, std::uint32_t colour)
{
    if (coverage == 0)
        return;
    if (coverage == 255) {
        values[index] = colour;
        return;
    }
    values[index] = INTERPOLATE_PIXEL_255(colour, coverage, values[index], 255 - coverage);
}

inline void blend_argb32_withAlpha(std::uint32_t coverage, std::uint32_t *values, int index, std::uint32_t colour,
                                   std::uint32_t alpha)
{
    if (coverage == 0)
        return;
    if (coverage == 255) {
        values[index] = colour + BYTE_MUL_MAYBE_INLINE(values[index], 255 - alpha);
        return;
    }
    // The colour hides only coverage times alpha of the pixel: coverage 128 and alpha 128 give 64,
    // so k = 191. At alpha 255, k is 255 - coverage, as in blend_argb32.
    const std::uint32_t k = 255 - mulDiv255(coverage, alpha);
    values[index] = INTERPOLATE_PIXEL_255(colour, coverage, values[index], k);
}

// RGB565 scaled by a weight on the 0..256 scale, green and red/blue separately.
constexpr std::uint32_t scale565(std::uint32_t p, std::uint32_t weight256)
{
    // Red and blue share one product, so their weight drops to 0..64: blue reaches at most 31 * 64
    // = 1984, below red's lowest bit at 2048. The masks drop the fractions, and weight 256 returns
    // p unchanged.
    return (((p & 0x07E0u) * weight256 >> 8) & 0x07E0u) | (((p & 0xF81Fu) * (weight256 >> 2) >> 6) & 0xF81Fu);
}

inline void blend_rgb565(std::uint32_t coverage, std::uint16_t *values, int index, std::uint16_t colour)
{
    if (coverage == 0)
        return;
    if (coverage == 255) {
        values[index] = colour;
        return;
    }
    // The weights sum to 257, yet truncation keeps a field from carrying into the next: green
    // reaches at most 63 * 257 / 256, cut to 63.
    values[index] = static_cast<std::uint16_t>(scale565(colour, coverage + 1) +
                                               scale565(values[index], 256 - coverage));
}

inline void blend_rgb565_withAlpha(std::uint32_t coverage, std::uint16_t *values, int index, std::uint16_t colour,
                                   std::uint32_t alpha)
{
    if (coverage == 0)
        return;
    if (coverage == 255) {
        // Alpha 255 leaves weight 1, which scales every field to 0.
        values[index] = static_cast<std::uint16_t>(colour + scale565(values[index], 256 - alpha));
        return;
    }
    const std::uint32_t k = 256 - mulDiv255(coverage, alpha);
    values[index] = static_cast<std::uint16_t>(scale565(colour, coverage + 1) + scale565(values[index], k));
}

// ARGB4444 blends use the top nibble of the coverage only.
inline void blend_argb4444(std::uint32_t coverage, std::uint16_t *values, int index, std::uint16_t colour)
{
    // Coverage below 16 leaves the pixel alone and 240 or more counts as full; 128 gives weights 8
    // and 7 of 15.
    const std::uint32_t c4 = coverage >> 4;
    if (c4 == 0)
        return;
    if (c4 == 15) {
        values[index] = colour;
        return;
    }
    values[index] = static_cast<std::uint16_t>(MUL4(colour, c4) + MUL4(values[index], 15 - c4));
}

inline void blend_argb4444_withAlpha(std::uint32_t coverage, std::uint16_t *values, int index, std::uint16_t colour,
                                     std::uint32_t alpha4)
{
    const std::uint32_t c4 = coverage >> 4;
    if (c4 == 0)
        return;
    if (c4 == 15) {
        values[index] = static_cast<std::uint16_t>(colour + MUL4(values[index], 15 - alpha4));
        return;
    }
    // The top nibble of s is the alpha already scaled by c4, so the pixel's weight comes from it;
    // alpha4 serves full coverage only.
    const std::uint32_t s = MUL4(colour, c4);
    values[index] = static_cast<std::uint16_t>(s + MUL4(values[index], 15 - (s >> 12)));
}

} // namespace Oru::Private::Graphics
