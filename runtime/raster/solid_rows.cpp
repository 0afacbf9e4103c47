/*
 * Blends one solid colour into a whole row of ARGB32 or RGB565 pixels. Weights that depend only on
 * colour and coverage are computed once, ahead of the loops. For ARGB32 a vector kernel, where the
 * build has one, takes the first pixels and returns how many it did, and the scalar loop continues
 * from there; RGB565 blends use the scalar loop alone.
 */
#include "runtime/raster/solid_rows.h"

#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/simd_sse2.h"
#include "runtime/raster/solid_blends.h"

namespace Oru::Private::Graphics {

namespace {

// colour + pixel * inverse / 255 for every pixel.
void blendWithInverse(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t inverse)
{
    int i = 0;
#if defined(ORU_RENDER_SSE2)
    i = Sse2::blendSolidRow(row, count, colour, inverse);
#elif defined(ORU_RENDER_ARM_DSP)
    i = ArmDsp::blendSolidRow(row, count, colour, inverse);
#endif
    // With SSE2 a row of 10 enters here at i = 8; without a kernel i is still 0 and this loop does
    // the whole row.
    for (; i < count; ++i)
        row[i] = colour + BYTE_MUL_MAYBE_INLINE(row[i], inverse);
}

} // namespace

void blendSolidRowArgb32(std::uint32_t *row, int count, std::uint32_t colour)
{
    blendWithInverse(row, count, colour, 255 - alphaOf(colour));
}

void blendCoverageRowArgb32(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t alpha,
                            std::uint32_t coverage)
{
    if (coverage == 0 || count <= 0)
        return;
    if (coverage == 255) {
        // An opaque colour adds nothing of the pixel: colour + pixel * 0 / 255.
        if (alpha == 255)
            memfill_template<std::uint32_t>(row, colour, count);
        else
            blendWithInverse(row, count, colour, 255 - alpha);
        return;
    }
    const std::uint32_t k = 255 - mulDiv255(coverage, alpha);
    int i = 0;
#if defined(ORU_RENDER_SSE2)
    i = Sse2::blendSolidRowCoverage(row, count, colour, coverage, k);
#endif
    for (; i < count; ++i)
        row[i] = INTERPOLATE_PIXEL_255(colour, coverage, row[i], k);
}

void blendCoverageRowRgb565(std::uint16_t *row, int count, std::uint16_t colour, std::uint32_t alpha,
                            std::uint32_t coverage)
{
    if (coverage == 0 || count <= 0)
        return;
    // The fill matches the blend below, where weight 256 - 255 = 1 would scale each pixel to 0.
    if (coverage == 255 && alpha == 255) {
        memfill_template<std::uint16_t>(row, colour, count);
        return;
    }
    const bool full = coverage == 255;
    const std::uint32_t added = full ? colour : scale565(colour, coverage + 1);
    // Coverage 128 with alpha 128 gives k = 256 - 64 = 192; full coverage needs no product and
    // leaves 256 - alpha.
    const std::uint32_t k = 256 - (full ? alpha : mulDiv255(coverage, alpha));
    for (int i = 0; i < count; ++i)
        row[i] = static_cast<std::uint16_t>(added + scale565(row[i], k));
}

} // namespace Oru::Private::Graphics
