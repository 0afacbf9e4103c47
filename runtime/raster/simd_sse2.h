// Optional SSE2 versions of the hottest row loops, used when the compiler
// targets SSE2 (hosts); the board builds the scalar loops alone. Each function
// handles a multiple of four pixels and returns how many it did; the caller
// finishes the rest with the scalar code. Results are bit-identical to the
// scalar formulas: the same (t + (t >> 8) + 0x80) >> 8 rounding on 16-bit lanes.
#pragma once

#if defined(__SSE2__)
#define ORU_RENDER_SSE2 1

#include <emmintrin.h>

#include <cstdint>

namespace Oru::Private::Graphics::Sse2 {

// Each 16-bit lane x times the matching lane of a (0..255), divided by 255 rounded.
inline __m128i mulDiv255Lanes(__m128i x, __m128i a)
{
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(t, 8);
}

// Four ARGB32 pixels each scaled per channel by the matching factor in
// alphaLanes (each factor repeated in the four 16-bit lanes of its pixel).
inline __m128i byteMul4(__m128i pixels, __m128i factorsLo, __m128i factorsHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = mulDiv255Lanes(_mm_unpacklo_epi8(pixels, zero), factorsLo);
    const __m128i hi = mulDiv255Lanes(_mm_unpackhi_epi8(pixels, zero), factorsHi);
    return _mm_packus_epi16(lo, hi);
}

// 255 - alpha of each pixel, spread over its four 16-bit lanes.
inline void inverseAlphaLanes(__m128i pixels, __m128i &lo, __m128i &hi)
{
    __m128i ia = _mm_xor_si128(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(0xFF));
    ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
    lo = _mm_shuffle_epi32(ia, _MM_SHUFFLE(1, 1, 0, 0));
    hi = _mm_shuffle_epi32(ia, _MM_SHUFFLE(3, 3, 2, 2));
}

// s + d * (255 - alpha(s)) / 255 for four pixels.
inline __m128i over4(__m128i s, __m128i d)
{
    __m128i lo, hi;
    inverseAlphaLanes(s, lo, hi);
    return _mm_add_epi32(s, byteMul4(d, lo, hi));
}

// Source-over at full constant alpha: transparent source pixels keep the
// destination exactly, opaque ones replace it.
inline int sourceOverRow(std::uint32_t *dest, const std::uint32_t *src, int length)
{
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i alpha = _mm_and_si128(s, alphaMask);
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), s);
            continue;
        }
        const __m128i transparent = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
        if (_mm_movemask_epi8(transparent) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i));
        const __m128i blended = over4(s, d);
        const __m128i result = _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, blended));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), result);
    }
    return i;
}

// RGB565 in the low halves of four 32-bit lanes to opaque ARGB32.
inline __m128i expand565x4(__m128i p)
{
    const __m128i r5 = _mm_and_si128(_mm_srli_epi32(p, 11), _mm_set1_epi32(0x1F));
    const __m128i g6 = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x3F));
    const __m128i b5 = _mm_and_si128(p, _mm_set1_epi32(0x1F));
    const __m128i r = _mm_or_si128(_mm_slli_epi32(r5, 3), _mm_srli_epi32(r5, 2));
    const __m128i g = _mm_or_si128(_mm_slli_epi32(g6, 2), _mm_srli_epi32(g6, 4));
    const __m128i b = _mm_or_si128(_mm_slli_epi32(b5, 3), _mm_srli_epi32(b5, 2));
    return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(r, 16)),
                        _mm_or_si128(_mm_slli_epi32(g, 8), b));
}

// ARGB32 to RGB565 in the low halves of four 32-bit lanes.
inline __m128i pack565x4(__m128i p)
{
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(r, _mm_or_si128(g, b));
}

// Packs the low halves of two groups of four 32-bit lanes into eight 16-bit
// values (SSE2 has only the signed saturating pack, so sign-extend first).
inline __m128i narrow16(__m128i a, __m128i b)
{
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

// Premultiplied ARGB32 over RGB565, eight pixels at a time: opaque source
// pixels are packed, transparent ones keep the destination.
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
        const __m128i transparent = _mm_packs_epi32(t0, t1);
        if (_mm_movemask_epi8(transparent) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + i));
        const __m128i opaque = _mm_packs_epi32(_mm_cmpeq_epi32(a0, alphaMask), _mm_cmpeq_epi32(a1, alphaMask));
        __m128i packed;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            packed = narrow16(pack565x4(s0), pack565x4(s1));
        } else {
            const __m128i d0 = expand565x4(_mm_unpacklo_epi16(d, zero));
            const __m128i d1 = expand565x4(_mm_unpackhi_epi16(d, zero));
            packed = narrow16(pack565x4(over4(s0, d0)), pack565x4(over4(s1, d1)));
        }
        const __m128i result = _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), result);
    }
    return i;
}

// Stores a 32-bit pattern count times from a 4-byte aligned address.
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

} // namespace Oru::Private::Graphics::Sse2

#endif
