// A translucent colour over RGB565 pixels by table. The blend of one channel
// depends only on that channel's value (the per-channel products and sums of
// a premultiplied colour never carry into the next channel), so three tables
// of 32, 64 and 32 entries, built with the per-pixel formula itself, give the
// same pixels as expanding, multiplying and packing every pixel.
#pragma once

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"

#include <cstdint>

namespace Oru::Private::Graphics {

// colour is premultiplied ARGB32; inverseAlpha is 255 minus its alpha.
inline std::uint16_t blendOverRgb565(std::uint32_t colour, std::uint32_t inverseAlpha, std::uint16_t pixel)
{
    return pack565(colour + BYTE_MUL_MAYBE_INLINE(expand565(pixel), inverseAlpha));
}

struct Rgb565BlendTables {
    std::uint16_t red[32];
    std::uint16_t green[64];
    std::uint16_t blue[32];

    Rgb565BlendTables(std::uint32_t colour, std::uint32_t inverseAlpha)
    {
        for (std::uint32_t v = 0; v < 32; ++v) {
            red[v] = blendOverRgb565(colour, inverseAlpha, std::uint16_t(v << 11)) & 0xF800u;
            blue[v] = blendOverRgb565(colour, inverseAlpha, std::uint16_t(v)) & 0x001Fu;
        }
        for (std::uint32_t v = 0; v < 64; ++v)
            green[v] = blendOverRgb565(colour, inverseAlpha, std::uint16_t(v << 5)) & 0x07E0u;
    }

    std::uint16_t blend(std::uint16_t pixel) const
    {
        return std::uint16_t(red[pixel >> 11] | green[(pixel >> 5) & 0x3F] | blue[pixel & 0x1F]);
    }
};

// Below this many pixels building the tables costs more than it saves.
constexpr int rgb565BlendTableMinimumPixels = 256;

} // namespace Oru::Private::Graphics
