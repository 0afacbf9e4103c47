/*
 * Blends a row of premultiplied pixels over another, with a faster path at constAlpha 255 where a
 * vector kernel, if built, starts the row and the scalar loop finishes it.
 */
#include "runtime/raster/source_over.h"

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/simd_sse2.h"

namespace Oru::Private::Graphics {

void comp_func_SourceOver(std::uint32_t *dest, const std::uint32_t *src, int length, std::uint32_t constAlpha)
{
    if (constAlpha == 255) {
        int i = 0;
#if defined(ORU_RENDER_SSE2)
        i = Sse2::sourceOverRow(dest, src, length);
#elif defined(ORU_RENDER_ARM_DSP)
        i = ArmDsp::sourceOverRow(dest, src, length);
#endif
        for (; i < length; ++i) {
            const std::uint32_t s = src[i];
            const std::uint32_t a = alphaOf(s);
            if (a == 255)
                dest[i] = s;
            else if (a != 0)
                dest[i] = s + BYTE_MUL_MAYBE_INLINE(dest[i], 255 - a);
        }
        return;
    }
    for (int i = 0; i < length; ++i) {
        // Scaling all four channels keeps s premultiplied, and the inverse must come from the
        // scaled alpha: source alpha 255 at constAlpha 128 leaves the destination 127 / 255.
        const std::uint32_t s = BYTE_MUL_MAYBE_INLINE(src[i], constAlpha);
        dest[i] = s + BYTE_MUL_MAYBE_INLINE(dest[i], 255 - alphaOf(s));
    }
}

} // namespace Oru::Private::Graphics
