// Bilinear mixing of a 2 x 2 neighbourhood of premultiplied ARGB32 pixels,
// two channels per register as everywhere in the pipeline.
#pragma once

#include "runtime/raster/pixel_arithmetic.h"

#include <cstdint>

namespace Oru::Private::Graphics {

// Per channel (a * (256 - w) + b * w) >> 8, w in 0..256.
inline std::uint32_t mixPixels256(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return ag | rb;
}

// Weights 0..255: horizontal mixes of the two rows, then vertical.
inline std::uint32_t interpolate_4_pixels(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                          std::uint32_t distx, std::uint32_t disty)
{
    return mixPixels256(mixPixels256(tl, tr, distx), mixPixels256(bl, br, distx), disty);
}

// Weights 0..16: one weighted sum of the four pixels, divided by 256.
inline std::uint32_t interpolate_4_pixels_16(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                             std::uint32_t distx, std::uint32_t disty)
{
    const std::uint32_t wtl = (16 - distx) * (16 - disty);
    const std::uint32_t wtr = distx * (16 - disty);
    const std::uint32_t wbl = (16 - distx) * disty;
    const std::uint32_t wbr = distx * disty;
    auto lanes = [&](std::uint32_t mask, int shift) {
        return ((tl >> shift) & mask) * wtl + ((tr >> shift) & mask) * wtr + ((bl >> shift) & mask) * wbl +
               ((br >> shift) & mask) * wbr;
    };
    const std::uint32_t rb = (lanes(0x00FF00FFu, 0) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = lanes(0x00FF00FFu, 8) & 0xFF00FF00u;
    return ag | rb;
}

// Coverage from four alpha-map values weighted as interpolate_4_pixels (no
// intermediate shifts): S >> 16 for 8-bit maps, (S * 255) >> 16 for 1-bit maps
// (values 0 or 1). The result is the colour scaled by that coverage.
template <bool OneBit>
inline std::uint32_t interpolateAlpha(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                      std::uint32_t distx, std::uint32_t disty, std::uint32_t colour)
{
    const std::uint32_t idx = 256 - distx;
    const std::uint32_t idy = 256 - disty;
    const std::uint32_t s = (tl * idx + tr * distx) * idy + (bl * idx + br * distx) * disty;
    const std::uint32_t coverage = OneBit ? (s * 255) >> 16 : s >> 16;
    return BYTE_MUL_MAYBE_INLINE(colour, coverage);
}

} // namespace Oru::Private::Graphics
