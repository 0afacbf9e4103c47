/*
 * Blends rows of 32-bit premultiplied pixels onto 16-bit destinations. Each pixel is computed as
 * source plus destination times the inverse of the source alpha, with the destination widened to
 * 32 bits for RGB16 and blended in its packed form for ARGB16. Strides are in bytes, and constant
 * alpha runs from 0 to 256.
 */
#include "runtime/raster/image_blits_16bpp.h"

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/simd_sse2.h"

namespace Oru::Private::Graphics {

void blend_argb32_on_rgb16(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width,
                           int height)
{
    for (int y = 0; y < height; ++y) {
        auto *d = reinterpret_cast<std::uint16_t *>(dest + y * destStride);
        const auto *s = reinterpret_cast<const std::uint32_t *>(src + y * srcStride);
        int x = 0;
#if defined(ORU_RENDER_SSE2)
        // The row helper returns how many pixels it has done; the plain loop below finishes the
        // row from there.
        x = Sse2::argb32OnRgb16Row(d, s, width);
#elif defined(ORU_RENDER_ARM_DSP)
        // The pairs are stored as words: start at a word boundary.
        if (width > 0 && (reinterpret_cast<std::uintptr_t>(d) & 2) != 0)
            x = 1;
        // Blends the single pixel before the word boundary, if there is one. An opaque source
        // needs no case of its own, as the destination's factor becomes 0.
        for (int i = 0; i < x; ++i)
            if (alphaOf(s[i]) != 0)
                d[i] = pack565(s[i] + BYTE_MUL_MAYBE_INLINE(expand565(d[i]), 255 - alphaOf(s[i])));
        x += ArmDsp::argb32OverRgb565Row(d + x, reinterpret_cast<const std::uint8_t *>(s + x), width - x);
#endif
        for (; x < width; ++x) {
            const std::uint32_t p = s[x];
            const std::uint32_t a = alphaOf(p);
            if (a == 255)
                d[x] = pack565(p);
            else if (a != 0)
                d[x] = pack565(p + BYTE_MUL_MAYBE_INLINE(expand565(d[x]), 255 - a));
        }
    }
}

void blend_argb32_on_rgb16_const_alpha(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride,
                                       int width, int height, int constAlpha)
{
    // Brings 0..256 to the 0..255 of the byte multiplication: 256 gives 255 and 128 gives 127.
    const std::uint32_t k = (static_cast<std::uint32_t>(constAlpha) * 255) >> 8;
    for (int y = 0; y < height; ++y) {
        auto *d = reinterpret_cast<std::uint16_t *>(dest + y * destStride);
        const auto *s = reinterpret_cast<const std::uint32_t *>(src + y * srcStride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = BYTE_MUL_MAYBE_INLINE(s[x], k);
            // The inverse alpha comes from the scaled pixel p, not from s[x]; otherwise a faded
            // image would darken what lies beneath it.
            d[x] = pack565(p + BYTE_MUL_MAYBE_INLINE(expand565(d[x]), 255 - alphaOf(p)));
        }
    }
}

void blend_argb32_on_argb16(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width,
                            int height, int constAlpha)
{
    if (constAlpha == 0)
        return;
    const std::uint32_t k = (static_cast<std::uint32_t>(constAlpha) * 255) >> 8;
    for (int y = 0; y < height; ++y) {
        auto *d = reinterpret_cast<std::uint16_t *>(dest + y * destStride);
        const auto *s = reinterpret_cast<const std::uint32_t *>(src + y * srcStride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = constAlpha == 256 ? s[x] : BYTE_MUL_MAYBE_INLINE(s[x], k);
            // The destination is weighted in sixteenths of the alpha range: alpha 128 becomes 8,
            // leaving it a factor of 7 out of 15.
            d[x] = static_cast<std::uint16_t>(pack4444(p) + MUL4(d[x], 15 - (alphaOf(p) >> 4)));
        }
    }
}

} // namespace Oru::Private::Graphics
