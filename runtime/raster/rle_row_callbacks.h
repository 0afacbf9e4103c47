// Row callbacks of the RLE decoder: they composite runs and literal stretches
// straight into the destination. ConstAlpha 1 selects the variants that scale
// every source pixel by the draw's constant alpha; RleFormat 1 reads 4-byte
// stored pixels, 0 reads 3-byte ones.
#pragma once

#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/rle_decoder.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/solid_rows.h"

#include <cstdint>

namespace Oru::Private::Graphics {

// Where the rectangle's top-left lands, the destination's bytes per line and
// the constant alpha 0..256.
struct RleBlendData {
    // Each callback gets this struct through its untyped userData pointer and casts it back, so
    // nothing else may be passed there.
    std::uint8_t *destination = nullptr;
    int bytesPerLine = 0;
    // Read only by the ConstAlpha 1 instantiations; the other callbacks draw at full opacity
    // whatever it holds.
    int constAlpha = 256;
};

namespace Detail {

template <typename T>
inline T *rleDestination(void *userData, int x, int row)
{
    auto *d = static_cast<RleBlendData *>(userData);
    // The line offset is added in bytes before the cast and x after it, so x counts pixels of type
    // T.
    return reinterpret_cast<T *>(d->destination + row * d->bytesPerLine) + x;
}

template <int ConstAlpha>
inline std::uint32_t rleScaled(std::uint32_t s, void *userData)
{
    if constexpr (ConstAlpha == 0) {
        return s;
    } else {
        // Maps 0..256 onto the 0..255 factor of the byte multiply: 256 gives 255, 128 gives 127
        // and 1 gives 0. Alpha is scaled along with the colour channels, so a premultiplied pixel
        // stays premultiplied.
        const auto k = std::uint32_t(static_cast<RleBlendData *>(userData)->constAlpha) * 255 >> 8;
        return BYTE_MUL_MAYBE_INLINE(s, k);
    }
}

// Relies on s being premultiplied: with no channel above its alpha, the weighted destination fits
// beside it and no sum carries into the next channel. Alpha 255 gives the destination weight 0,
// alpha 0 gives it 255, which keeps it unchanged.
inline std::uint32_t overArgb32(std::uint32_t s, std::uint32_t d)
{
    return s + BYTE_MUL_MAYBE_INLINE(d, 255 - alphaOf(s));
}

// The destination weight uses only the top four alpha bits: alpha 0x80 counts as 8 and leaves 15 -
// 8 = 7, alpha 0xFF leaves 0.
inline std::uint16_t overArgb4444(std::uint32_t s, std::uint16_t d)
{
    return std::uint16_t(pack4444(s) + MUL4(d, 15 - (alphaOf(s) >> 4)));
}

// The sum is formed in 8-bit channels and packed once at the end, so the source keeps its full
// precision until after the addition.
inline std::uint16_t overRgb565(std::uint32_t s, std::uint16_t d)
{
    return pack565(s + BYTE_MUL_MAYBE_INLINE(expand565(d), 255 - alphaOf(s)));
}

// Full opacity onto RGB565: opaque pixels are written, transparent ones skipped.
inline void overRgb565Skipping(std::uint32_t s, std::uint16_t &d)
{
    const std::uint32_t a = alphaOf(s);
    if (a == 255)
        d = pack565(s);
    else if (a != 0)
        d = overRgb565(s, d);
}

} // namespace Detail

// 32-bit destinations (premultiplied ARGB32 or RGB32).
template <int ConstAlpha>
void blend_rle_argb32_on_argb32_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint32_t>(userData, x, row);
    // One colour serves the whole run, so constant alpha is applied once, not per pixel. Below
    // constAlpha 256 the factor is at most 254, so the scaled alpha misses 255 and the run takes
    // the blend branch.
    const std::uint32_t s = Detail::rleScaled<ConstAlpha>(value, userData);
    // overArgb32 with one source is the solid row blend; an opaque one is itself.
    if (alphaOf(s) == 255)
        memfill_template(d, s, count);
    else
        blendSolidRowArgb32(d, count, s);
}

template <int ConstAlpha, int RleFormat>
void blend_rle_on_argb32_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    constexpr int size = RleFormat ? 4 : 3;
    auto *d = Detail::rleDestination<std::uint32_t>(userData, x, row);
    int i = 0;
#if defined(ORU_RENDER_ARM_DSP)
    // The block routine reads 4-byte pixels and applies no constant alpha, so only this
    // instantiation can use it. It does a multiple of four: for count 7 it draws pixels 0 to 3 and
    // the loop below continues at 4.
    if constexpr (ConstAlpha == 0 && RleFormat == 1)
        i = ArmDsp::sourceOverRowFromBytes(d, pixels, count);
#endif
    for (; i < count; ++i) {
        const std::uint32_t s = Detail::rleScaled<ConstAlpha>(readRlePixel(pixels + i * size, size), userData);
        d[i] = Detail::overArgb32(s, d[i]);
    }
}

// Reads neither the destination nor constAlpha, so it suits only opaque runs at full opacity.
inline void blend_rle_rgb888_on_rgb32_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    memfill_template(Detail::rleDestination<std::uint32_t>(userData, x, row), value, count);
}

inline void blend_rle_rgb888_on_rgb32_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint32_t>(userData, x, row);
    for (int i = 0; i < count; ++i)
        d[i] = readRlePixel(pixels + 3 * i, 3);
}

// Premultiplied ARGB4444 destinations.
template <int ConstAlpha>
void blend_rle_argb32_on_argb16_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    const std::uint32_t s = Detail::rleScaled<ConstAlpha>(value, userData);
    // The formula needs no special cases: an opaque source gives the destination weight 0, a
    // transparent one weight 15.
    for (int i = 0; i < count; ++i)
        d[i] = Detail::overArgb4444(s, d[i]);
}

template <int ConstAlpha, int RleFormat>
void blend_rle_on_argb16_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    constexpr int size = RleFormat ? 4 : 3;
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t s = Detail::rleScaled<ConstAlpha>(readRlePixel(pixels + i * size, size), userData);
        d[i] = Detail::overArgb4444(s, d[i]);
    }
}

inline void blend_rle_rgb888_on_argb16_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    memfill_template(Detail::rleDestination<std::uint16_t>(userData, x, row), pack4444(value), count);
}

inline void blend_rle_rgb888_on_argb16_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    for (int i = 0; i < count; ++i)
        d[i] = pack4444(readRlePixel(pixels + 3 * i, 3));
}

// RGB565 destinations.
template <int ConstAlpha>
void blend_rle_argb32_on_rgb16_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    const std::uint32_t s = Detail::rleScaled<ConstAlpha>(value, userData);
    if constexpr (ConstAlpha == 0) {
        if (alphaOf(s) == 255) {
            memfill_template(d, pack565(s), count);
            return;
        }
        // A transparent premultiplied run adds nothing, so the destination is left as it is
        // without expanding and repacking each pixel.
        if (alphaOf(s) == 0)
            return;
    }
    for (int i = 0; i < count; ++i)
        d[i] = Detail::overRgb565(s, d[i]);
}

template <int ConstAlpha, int RleFormat>
void blend_rle_on_rgb16_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    constexpr int size = RleFormat ? 4 : 3;
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    int i = 0;
#if defined(ORU_RENDER_ARM_DSP)
    if constexpr (ConstAlpha == 0 && RleFormat == 1) {
        // The pairs are stored as words: start at a word boundary.
        if (count > 0 && (reinterpret_cast<std::uintptr_t>(d) & 2) != 0) {
            // With count 6 at a misaligned address this draws pixel 0, the pair routine then
            // covers 1 to 4 and the loop below draws 5.
            Detail::overRgb565Skipping(readRlePixel(pixels, 4), d[0]);
            i = 1;
        }
        i += ArmDsp::argb32OverRgb565Row(d + i, pixels + 4 * i, count - i);
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t s = Detail::rleScaled<ConstAlpha>(readRlePixel(pixels + i * size, size), userData);
        if constexpr (ConstAlpha == 0)
            Detail::overRgb565Skipping(s, d[i]);
        else
            d[i] = Detail::overRgb565(s, d[i]);
    }
}

inline void blend_rle_rgb888_on_rgb16_rle(int x, int row, std::uint32_t value, int count, void *userData)
{
    memfill_template(Detail::rleDestination<std::uint16_t>(userData, x, row), pack565(value), count);
}

inline void blend_rle_rgb888_on_rgb16_raw(int x, int row, const std::uint8_t *pixels, int count, void *userData)
{
    auto *d = Detail::rleDestination<std::uint16_t>(userData, x, row);
    for (int i = 0; i < count; ++i)
        d[i] = pack565(readRlePixel(pixels + 3 * i, 3));
}

} // namespace Oru::Private::Graphics
