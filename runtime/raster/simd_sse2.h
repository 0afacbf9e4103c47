// Optional SSE2 versions of the hottest row loops, used when the compiler
// targets SSE2 (hosts); the board builds the scalar loops alone. Each row
// function handles what it can and returns how many pixels it did; the caller
// finishes the rest with the scalar code. Results are bit-identical to the
// scalar formulas: the same (t + (t >> 8) + 0x80) >> 8 rounding on 16-bit
// lanes (Div255). The blends need no select per pixel: an opaque source
// pixel replaces the destination through the formula itself, and a
// transparent one has its colour bits cleared (they are zero in valid
// premultiplied pixels), so that it adds nothing.
//
// The row functions are templates over the division so that a benchmark can
// time the same kernel with another rounding and measure what this one costs.
#pragma once

#if defined(__SSE2__)
#define ORU_RENDER_SSE2 1

#include "runtime/raster/pixel_arithmetic.h"

#include <emmintrin.h>

#include <cstdint>

namespace Oru::Private::Graphics::Sse2 {

// The division by 255 of the 32-bit formulas on each 16-bit lane.
struct Div255 {
    static __m128i divide(__m128i t)
    {
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
        return _mm_srli_epi16(t, 8);
    }

    // c + divide(t) per lane, with c folded into the rounding constant
    // ((c << 8) + 0x80): exact while the sum stays below 65536, as it does
    // when c + divide(t) is at most 255.
    static __m128i divideAdding(__m128i t, __m128i c)
    {
        const __m128i bias = _mm_add_epi16(_mm_slli_epi16(c, 8), _mm_set1_epi16(0x80));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), bias), 8);
    }
};

// Source-over rows at least this long align their stores to 16 bytes: a
// store that splits a cache line costs more than the scalar head on long
// rows, while on short rows the head costs more than it saves (measured on
// the pixel bench's random rectangles and 1-64 px tiles).
constexpr int alignedRowThreshold = 32;

// Rows of pixels not on their natural alignment (possible with any stride)
// never reach a 16-byte boundary: the heads stop at the row's end and such
// rows use unaligned stores throughout.
inline bool aligned16(const void *p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// Each 16-bit lane x times the matching lane of a (0..255), divided by 255 rounded.
template <typename Division = Div255>
inline __m128i mulDiv255Lanes(__m128i x, __m128i a)
{
    return Division::divide(_mm_mullo_epi16(x, a));
}

// Four ARGB32 pixels each scaled per channel by the matching factor in
// alphaLanes (each factor repeated in the four 16-bit lanes of its pixel).
template <typename Division = Div255>
inline __m128i byteMul4(__m128i pixels, __m128i factorsLo, __m128i factorsHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = mulDiv255Lanes<Division>(_mm_unpacklo_epi8(pixels, zero), factorsLo);
    const __m128i hi = mulDiv255Lanes<Division>(_mm_unpackhi_epi8(pixels, zero), factorsHi);
    return _mm_packus_epi16(lo, hi);
}

// 255 - alpha of each pixel, spread over its four 16-bit lanes: the alpha
// word of the unpacked complement, broadcast by shuffles.
inline void inverseAlphaLanes(__m128i pixels, __m128i &lo, __m128i &hi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i inverse = _mm_xor_si128(pixels, _mm_set1_epi32(-1));
    lo = _mm_unpacklo_epi8(inverse, zero);
    hi = _mm_unpackhi_epi8(inverse, zero);
    lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// s + d * (255 - alpha(s)) / 255 for four pixels.
template <typename Division = Div255>
inline __m128i over4(__m128i s, __m128i d)
{
    __m128i lo, hi;
    inverseAlphaLanes(s, lo, hi);
    return _mm_add_epi32(s, byteMul4<Division>(d, lo, hi));
}

// One pixel as the scalar loops blend it.
inline std::uint32_t over1(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t a = alphaOf(s);
    return a == 0 ? d : s + BYTE_MUL_MAYBE_INLINE(d, 255 - a);
}

// Stores four pixels, aligned or not.
inline void store4(std::uint32_t *dest, __m128i pixels, bool aligned)
{
    if (aligned)
        _mm_store_si128(reinterpret_cast<__m128i *>(dest), pixels);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest), pixels);
}

// Source-over at full constant alpha, eight pixels at a time (then four).
// Groups of transparent source pixels are skipped and groups of opaque ones
// copied. The inverse alphas of eight pixels are narrowed into one register
// and spread over each pixel's lanes by unpacking.
template <typename Division = Div255>
inline int sourceOverRow(std::uint32_t *dest, const std::uint32_t *src, int length)
{
    int i = 0;
    if (length >= alignedRowThreshold)
        for (; i < length && !aligned16(dest + i); ++i)
            dest[i] = over1(src[i], dest[i]);
    const bool aligned = aligned16(dest + i);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= length; i += 8) {
        __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4));
        const __m128i a0 = _mm_and_si128(s0, alphaMask);
        const __m128i a1 = _mm_and_si128(s1, alphaMask);
        const __m128i t0 = _mm_cmpeq_epi32(a0, zero);
        const __m128i t1 = _mm_cmpeq_epi32(a1, zero);
        if (_mm_movemask_epi8(_mm_and_si128(t0, t1)) == 0xFFFF)
            continue;
        const __m128i opaque = _mm_and_si128(_mm_cmpeq_epi32(a0, alphaMask), _mm_cmpeq_epi32(a1, alphaMask));
        if (_mm_movemask_epi8(opaque) != 0xFFFF) {
            s0 = _mm_andnot_si128(t0, s0);
            s1 = _mm_andnot_si128(t1, s1);
            const __m128i inverse = _mm_xor_si128(_mm_packs_epi32(_mm_srli_epi32(a0, 24), _mm_srli_epi32(a1, 24)),
                                                  _mm_set1_epi16(0xFF));
            const __m128i lo = _mm_unpacklo_epi16(inverse, inverse);
            const __m128i hi = _mm_unpackhi_epi16(inverse, inverse);
            const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i));
            const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i + 4));
            s0 = _mm_add_epi32(s0, byteMul4<Division>(d0, _mm_unpacklo_epi32(lo, lo), _mm_unpackhi_epi32(lo, lo)));
            s1 = _mm_add_epi32(s1, byteMul4<Division>(d1, _mm_unpacklo_epi32(hi, hi), _mm_unpackhi_epi32(hi, hi)));
        }
        store4(dest + i, s0, aligned);
        store4(dest + i + 4, s1, aligned);
    }
    for (; i + 4 <= length; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i alpha = _mm_and_si128(s, alphaMask);
        const __m128i transparent = _mm_cmpeq_epi32(alpha, zero);
        if (_mm_movemask_epi8(transparent) == 0xFFFF)
            continue;
        __m128i result = s;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) != 0xFFFF)
            result = over4<Division>(_mm_andnot_si128(transparent, s),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i)));
        store4(dest + i, result, aligned);
    }
    return i;
}

// colour + d * inverse / 255 for every pixel (colour premultiplied, inverse
// 255 - its alpha, so that no channel sum exceeds 255).
template <typename Division = Div255>
inline int blendSolidRow(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t inverse)
{
    // No scalar head to align the stores here: measured on rectangles and
    // tiles, it costs solid blends more than the split stores it saves.
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i factors = _mm_set1_epi16(static_cast<short>(inverse));
    const bool aligned = aligned16(row + i);
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), factors);
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), factors);
        store4(row + i,
               _mm_packus_epi16(Division::divideAdding(lo, colourLanes), Division::divideAdding(hi, colourLanes)),
               aligned);
    }
    return i;
}

// (colour * coverage + d * k) / 255 per channel for every pixel, the partial
// coverage blend of a solid colour: colour premultiplied, k = 255 minus the
// coverage times the colour's alpha / 255. The sums stay below 65536 because
// no colour channel exceeds its alpha.
template <typename Division = Div255>
inline int blendSolidRowCoverage(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t coverage,
                                 std::uint32_t k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i scaledColour = _mm_mullo_epi16(colourLanes, _mm_set1_epi16(static_cast<short>(coverage)));
    const __m128i factors = _mm_set1_epi16(static_cast<short>(k));
    int i = 0;
    const bool aligned = aligned16(row + i);
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i lo = _mm_add_epi16(scaledColour, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), factors));
        const __m128i hi = _mm_add_epi16(scaledColour, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), factors));
        const __m128i result = _mm_packus_epi16(Division::divide(lo), Division::divide(hi));
        if (aligned)
            _mm_store_si128(reinterpret_cast<__m128i *>(row + i), result);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), result);
    }
    return i;
}

// Eight premultiplied ARGB32 pixels (s0, s1) over eight RGB565 ones (d), each
// channel in its own register of eight 16-bit lanes: the source transposed
// by byte interleaving, the destination widened by bit replication as
// expand565 does, the result truncated to 5, 6 and 5 bits as pack565 does.
template <typename Division = Div255>
inline __m128i over8OnRgb565(__m128i s0, __m128i s1, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i t0 = _mm_unpacklo_epi8(s0, s1);
    const __m128i t1 = _mm_unpackhi_epi8(s0, s1);
    const __m128i u0 = _mm_unpacklo_epi8(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi8(t0, t1);
    const __m128i blueGreen = _mm_unpacklo_epi8(u0, u1);
    const __m128i redAlpha = _mm_unpackhi_epi8(u0, u1);
    const __m128i inverse = _mm_xor_si128(_mm_unpackhi_epi8(redAlpha, zero), _mm_set1_epi16(0xFF));

    const __m128i mask = _mm_set1_epi16(0xF8);
    const __m128i dr = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(d, 8), mask), _mm_srli_epi16(d, 13));
    const __m128i dg = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(d, 3), _mm_set1_epi16(0xFC)),
                                    _mm_and_si128(_mm_srli_epi16(d, 9), _mm_set1_epi16(0x03)));
    const __m128i db = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(d, 3), mask),
                                    _mm_and_si128(_mm_srli_epi16(d, 2), _mm_set1_epi16(0x07)));

    const __m128i r = _mm_add_epi16(_mm_unpacklo_epi8(redAlpha, zero), mulDiv255Lanes<Division>(dr, inverse));
    const __m128i g = _mm_add_epi16(_mm_unpackhi_epi8(blueGreen, zero), mulDiv255Lanes<Division>(dg, inverse));
    const __m128i b = _mm_add_epi16(_mm_unpacklo_epi8(blueGreen, zero), mulDiv255Lanes<Division>(db, inverse));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, mask), 8),
                                     _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3)),
                        _mm_srli_epi16(b, 3));
}

// ARGB32 to RGB565 in the low halves of four 32-bit lanes.
inline __m128i pack565x4(__m128i p)
{
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(r, _mm_or_si128(g, b));
}

// Packs two groups of four 32-bit lanes holding values below 65536 into
// eight 16-bit lanes (SSE2 has only the signed saturating pack: bias into
// the signed range and back).
inline __m128i narrow16(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_add_epi16(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Premultiplied ARGB32 over RGB565, eight pixels at a time: groups of
// transparent source pixels are skipped, groups of opaque ones packed.
template <typename Division = Div255>
inline int argb32OnRgb16Row(std::uint16_t *dest, const std::uint32_t *src, int length)
{
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4));
        const __m128i a0 = _mm_and_si128(s0, alphaMask);
        const __m128i a1 = _mm_and_si128(s1, alphaMask);
        const __m128i t0 = _mm_cmpeq_epi32(a0, zero);
        const __m128i t1 = _mm_cmpeq_epi32(a1, zero);
        if (_mm_movemask_epi8(_mm_and_si128(t0, t1)) == 0xFFFF)
            continue;
        const __m128i opaque = _mm_packs_epi32(_mm_cmpeq_epi32(a0, alphaMask), _mm_cmpeq_epi32(a1, alphaMask));
        __m128i packed;
        if (_mm_movemask_epi8(opaque) == 0xFFFF)
            packed = narrow16(pack565x4(s0), pack565x4(s1));
        else
            packed = over8OnRgb565<Division>(_mm_andnot_si128(t0, s0), _mm_andnot_si128(t1, s1),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), packed);
    }
    return i;
}

// Stores a 32-bit pattern count times, eight words a step (the caller stores
// the rest). Unaligned stores throughout: on short rows (tiles) aligning the
// head, or finishing with an overlapping store, measured slower.
inline int fillWords(unsigned char *dest, std::uint32_t value, int count)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + 4 * i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + 4 * i + 16), v);
    }
    return i;
}

// Rows at least this many words long (64 ARGB32 pixels, 128 RGB565 pixels)
// are filled with aligned stores: at a random x, unaligned 16-byte stores
// split a cache line on three rows in four. Measured on the pixel bench,
// ARGB32 rectangles (rows up to 400 words) went from 1.19x to 1.04x pixman
// and RGB565 ones from ~1.1x to ~0.85x; shorter rows (the tiles, up to 64
// pixels) keep unaligned stores, which measured faster there.
constexpr int alignedFillWords = 64;

// Stores a 32-bit pattern count times (count at least 4, dest word-aligned):
// one unaligned store covers the head, aligned stores a cache line a step
// follow, and an unaligned store ending at the last word covers the tail.
inline void fillWordsAligned(std::uint32_t *dest, std::uint32_t value, int count)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dest), v);
    int i = static_cast<int>(((16 - (reinterpret_cast<std::uintptr_t>(dest) & 15)) & 15) >> 2);
    for (; i + 16 <= count; i += 16) {
        _mm_store_si128(reinterpret_cast<__m128i *>(dest + i), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(dest + i + 4), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(dest + i + 8), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(dest + i + 12), v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i *>(dest + i), v);
    if (i < count)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + count - 4), v);
}

} // namespace Oru::Private::Graphics::Sse2

#endif
