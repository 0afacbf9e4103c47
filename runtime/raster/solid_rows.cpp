#include "runtime/raster/solid_rows.h"

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/simd_sse2.h"

namespace Oru::Private::Graphics {

void blendSolidRowArgb32(std::uint32_t *row, int count, std::uint32_t colour)
{
    const std::uint32_t inverse = 255 - alphaOf(colour);
    int i = 0;
#if defined(ORU_RENDER_SSE2)
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i factors = _mm_set1_epi16(static_cast<short>(inverse));
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), _mm_add_epi32(c, Sse2::byteMul4(d, factors, factors)));
    }
#elif defined(ORU_RENDER_ARM_DSP)
    i = ArmDsp::blendSolidRow(row, count, colour, inverse);
#endif
    for (; i < count; ++i)
        row[i] = colour + BYTE_MUL_MAYBE_INLINE(row[i], inverse);
}

} // namespace Oru::Private::Graphics
