/*
 * Widens RGB565 rows to 32-bit pixels, with a word-at-a-time DSP path on ARM and a scalar loop.
 */
#include "runtime/raster/convert_rows.h"

#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/simd_arm_dsp.h"

namespace Oru::Private::Graphics {

void expandRgb565Row(std::uint32_t *dest, const std::uint16_t *src, int count)
{
    int i = 0;
#if defined(ORU_RENDER_ARM_DSP)
    // The pairs are read as words: start at a word boundary.
    if (count > 0 && (reinterpret_cast<std::uintptr_t>(src) & 2) != 0) {
        dest[0] = expand565(src[0]);
        i = 1;
    }
    // The DSP routine's result moves i past the pixels it converted, so the loop below finishes
    // the rest, or does the whole row without DSP.
    i += ArmDsp::expand565Row(dest + i, src + i, count - i);
#endif
    for (; i < count; ++i)
        dest[i] = expand565(src[i]);
}

void expandRgb565Rows(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width, int height)
{
    for (int y = 0; y < height; ++y, dest += destStride, src += srcStride)
        expandRgb565Row(reinterpret_cast<std::uint32_t *>(dest), reinterpret_cast<const std::uint16_t *>(src), width);
}

} // namespace Oru::Private::Graphics
