// A translucent colour over RGB565 pixels by table. The blend of one channel
// depends only on that channel's value (the per-channel products and sums of
// a premultiplied colour never carry into the next channel), so three tables
// of 32, 64 and 32 entries, built with the per-pixel formula itself, give the
// same pixels as expanding, multiplying and packing every pixel.
#pragma once

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/simd_arm_dsp.h"

#include <cstdint>
#include <cstring>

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

    // blend() over count pixels; the board reads and writes them in pairs.
    void blendRow(std::uint16_t *row, int count) const
    {
        int x = 0;
#if defined(ORU_RENDER_ARM_DSP)
        if (count > 0 && (reinterpret_cast<std::uintptr_t>(row) & 2) != 0) {
            row[0] = blend(row[0]);
            x = 1;
        }
        const std::uint16_t *r = red, *g = green, *b = blue;
        for (; x + 2 <= count; x += 2) {
            std::uint32_t pair;
            std::memcpy(&pair, row + x, 4);
            const std::uint32_t low = std::uint32_t(r[(pair >> 11) & 0x1F]) | g[(pair >> 5) & 0x3F] | b[pair & 0x1F];
            const std::uint32_t high = std::uint32_t(r[pair >> 27]) | g[(pair >> 21) & 0x3F] | b[(pair >> 16) & 0x1F];
            pair = low | high << 16;
            std::memcpy(row + x, &pair, 4);
        }
#endif
        for (; x < count; ++x)
            row[x] = blend(row[x]);
    }
};

// Below this many pixels building the tables costs more than it saves.
constexpr int rgb565BlendTableMinimumPixels = 256;

} // namespace Oru::Private::Graphics
