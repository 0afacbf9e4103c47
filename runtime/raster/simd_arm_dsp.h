// Row loops for cores with the Armv7E-M DSP instructions (the board's
// Cortex-M7): multi-register stores for fills, and the two-channels-a-register
// arithmetic of pixel_arithmetic.h done with the packed-halfword instructions.
// Each function handles whole blocks and returns how many pixels it did; the
// caller finishes the rest with the portable code. Results are bit-identical to
// the portable formulas: the same (t + (t >> 8) + 0x80) >> 8 rounding per
// 16-bit lane, and no branch on the pixels' values.
#pragma once

#if defined(__ARM_FEATURE_DSP) && defined(__ARM_FEATURE_SIMD32) && defined(__thumb2__)
#define ORU_RENDER_ARM_DSP 1

#include <arm_acle.h>

#include <cstdint>
#include <cstring>

namespace Oru::Private::Graphics::ArmDsp {

// Stores value into count words at dest (word aligned), eight words per
// iteration with two four-register stores; returns the words written (a
// multiple of eight).
inline int fillWords(std::uint32_t *dest, std::uint32_t value, int count)
{
    int blocks = count >> 3;
    if (blocks <= 0)
        return 0;
    // A register list is stored in register-number order: pin the four.
    register std::uint32_t v0 asm("r3") = value;
    register std::uint32_t v1 asm("r4") = value;
    register std::uint32_t v2 asm("r5") = value;
    register std::uint32_t v3 asm("r12") = value;
    std::uint32_t *p = dest;
    __asm volatile("1:\n\t"
                   "stmia %[p]!, {%[v0], %[v1], %[v2], %[v3]}\n\t"
                   "stmia %[p]!, {%[v0], %[v1], %[v2], %[v3]}\n\t"
                   "subs %[n], %[n], #1\n\t"
                   "bne 1b"
                   : [p] "+r"(p), [n] "+r"(blocks)
                   : [v0] "r"(v0), [v1] "r"(v1), [v2] "r"(v2), [v3] "r"(v3)
                   : "cc", "memory");
    return count & ~7;
}

#define ORU_ARM_DSP_INLINE __attribute__((always_inline)) inline

// The extend instructions with their rotation operand (the compiler does not
// fold a rotate into them): (x ror 8) & 0x00FF00FF, and a + that per lane.
ORU_ARM_DSP_INLINE std::uint32_t uxtb16Ror8(std::uint32_t x)
{
    std::uint32_t r;
    __asm("uxtb16 %0, %1, ror #8" : "=r"(r) : "r"(x));
    return r;
}

ORU_ARM_DSP_INLINE std::uint32_t uxtab16Ror8(std::uint32_t a, std::uint32_t x)
{
    std::uint32_t r;
    __asm("uxtab16 %0, %1, %2, ror #8" : "=r"(r) : "r"(a), "r"(x));
    return r;
}

// Each 8-bit channel of the two halfword lanes of lanes (0x00XX00YY) times
// factor (0..255), divided by 255 rounded: t + (t >> 8) + 0x80 per lane, the
// result in the lanes' high bytes (0xXX..YY..), their low bytes not cleared.
ORU_ARM_DSP_INLINE std::uint32_t mulDiv255HighBytes(std::uint32_t lanes, std::uint32_t factor)
{
    const std::uint32_t t = lanes * factor; // lane products stay below 65536
    return uxtab16Ror8(t, t) + 0x00800080u;
}

// All four channels of x times factor / 255 rounded, as BYTE_MUL_MAYBE_INLINE.
ORU_ARM_DSP_INLINE std::uint32_t byteMul(std::uint32_t x, std::uint32_t factor)
{
    const std::uint32_t rb = mulDiv255HighBytes(__uxtb16(x), factor);
    const std::uint32_t ag = mulDiv255HighBytes(uxtb16Ror8(x), factor);
    return uxtab16Ror8(ag & 0xFF00FF00u, rb);
}

// Source over at full opacity: dest = src + dest * (255 - alpha(src)) / 255
// for every pixel. No test of the source's alpha: for premultiplied pixels an
// opaque source gives itself and a transparent one (all zero) the destination.
ORU_ARM_DSP_INLINE std::uint32_t over(std::uint32_t s, std::uint32_t d)
{
    // 255 - alpha as 255 ^ (s >> 24), in one instruction with 255 in a register.
    std::uint32_t inverse;
    __asm("eor %0, %1, %2, lsr #24" : "=r"(inverse) : "r"(255u), "r"(s));
    return s + byteMul(d, inverse);
}

// Stores a and b at p and p + 1 in one instruction and steps p past them.
ORU_ARM_DSP_INLINE void storePairAndStep(std::uint32_t *&p, std::uint32_t a, std::uint32_t b)
{
    __asm volatile("strd %1, %2, [%0], #8" : "+r"(p) : "r"(a), "r"(b) : "memory");
}

// colour + byteMul(x, factor) with the colour added in the rounding constants
// (roundRb and roundAg: 0x00800080 plus the colour's channel pairs shifted
// into the lanes' high bytes). Exact when no channel sum passes 255.
ORU_ARM_DSP_INLINE std::uint32_t colourPlusByteMul(std::uint32_t x, std::uint32_t factor, std::uint32_t roundRb,
                                                   std::uint32_t roundAg)
{
    const std::uint32_t rb = __uxtb16(x) * factor, ag = uxtb16Ror8(x) * factor;
    return uxtab16Ror8((uxtab16Ror8(ag, ag) + roundAg) & 0xFF00FF00u, uxtab16Ror8(rb, rb) + roundRb);
}

// row[i] = colour + row[i] * inverse / 255, four pixels a step; returns the
// pixels done. A premultiplied colour (no channel above its alpha, inverse
// 255 - alpha) keeps every channel sum within 255, so the colour rides in the
// rounding constants; any other word is added after, as the formula says.
inline int blendSolidRow(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t inverse)
{
    int blocks = count >> 2;
    if (blocks <= 0)
        return 0;
    std::uint32_t *p = row;
    const std::uint32_t a = colour >> 24;
    if (inverse == 255 - a && ((colour >> 16) & 0xFF) <= a && ((colour >> 8) & 0xFF) <= a && (colour & 0xFF) <= a) {
        const std::uint32_t roundRb = 0x00800080u + (__uxtb16(colour) << 8);
        const std::uint32_t roundAg = 0x00800080u + (uxtb16Ror8(colour) << 8);
        do {
            const std::uint32_t d0 = p[0], d1 = p[1], d2 = p[2], d3 = p[3];
            storePairAndStep(p, colourPlusByteMul(d0, inverse, roundRb, roundAg),
                             colourPlusByteMul(d1, inverse, roundRb, roundAg));
            storePairAndStep(p, colourPlusByteMul(d2, inverse, roundRb, roundAg),
                             colourPlusByteMul(d3, inverse, roundRb, roundAg));
        } while (--blocks);
        return count & ~3;
    }
    do {
        const std::uint32_t d0 = p[0], d1 = p[1], d2 = p[2], d3 = p[3];
        storePairAndStep(p, colour + byteMul(d0, inverse), colour + byteMul(d1, inverse));
        storePairAndStep(p, colour + byteMul(d2, inverse), colour + byteMul(d3, inverse));
    } while (--blocks);
    return count & ~3;
}

// over() along a row, four pixels a step.
inline int sourceOverRow(std::uint32_t *dest, const std::uint32_t *src, int count)
{
    int blocks = count >> 2;
    if (blocks <= 0)
        return 0;
    std::uint32_t *d = dest;
    const std::uint32_t *s = src;
    do {
        const std::uint32_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
        const std::uint32_t d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3];
        s += 4;
        storePairAndStep(d, over(s0, d0), over(s1, d1));
        storePairAndStep(d, over(s2, d2), over(s3, d3));
    } while (--blocks);
    return count & ~3;
}

// sourceOverRow from little-endian pixels at any byte address (run-length
// literals), read with unaligned word loads.
inline int sourceOverRowFromBytes(std::uint32_t *dest, const std::uint8_t *src, int count)
{
    int blocks = count >> 2;
    if (blocks <= 0)
        return 0;
    std::uint32_t *d = dest;
    const std::uint8_t *s = src;
    const auto load = [](const std::uint8_t *p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    do {
        const std::uint32_t s0 = load(s), s1 = load(s + 4), s2 = load(s + 8), s3 = load(s + 12);
        const std::uint32_t d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3];
        s += 16;
        storePairAndStep(d, over(s0, d0), over(s1, d1));
        storePairAndStep(d, over(s2, d2), over(s3, d3));
    } while (--blocks);
    return count & ~3;
}

// (low half of b) | (high half of t): pkhbt b, t, lsl #16 after t's shift.
ORU_ARM_DSP_INLINE std::uint32_t lowOfFirstHighOfSecondShifted(std::uint32_t b, std::uint32_t t)
{
    std::uint32_t r;
    __asm("pkhbt %0, %1, %2, lsl #16" : "=r"(r) : "r"(b), "r"(t));
    return r;
}

// (high half of t) | (high half of b moved down): pkhtb t, b, asr #16.
ORU_ARM_DSP_INLINE std::uint32_t highOfFirstLowFromSecondsHigh(std::uint32_t t, std::uint32_t b)
{
    std::uint32_t r;
    __asm("pkhtb %0, %1, %2, asr #16" : "=r"(r) : "r"(t), "r"(b));
    return r;
}

// mask & (w >> Shift) and mask & (w << Shift) in one instruction (the
// compiler emits a shift and an and).
template <int Shift>
ORU_ARM_DSP_INLINE std::uint32_t maskShiftedRight(std::uint32_t mask, std::uint32_t w)
{
    std::uint32_t r;
    __asm("and %0, %1, %2, lsr %3" : "=r"(r) : "r"(mask), "r"(w), "i"(Shift));
    return r;
}

template <int Shift>
ORU_ARM_DSP_INLINE std::uint32_t maskShiftedLeft(std::uint32_t mask, std::uint32_t w)
{
    std::uint32_t r;
    __asm("and %0, %1, %2, lsl %3" : "=r"(r) : "r"(mask), "r"(w), "i"(Shift));
    return r;
}

// Two RGB565 pixels (the first in the low half of w) to opaque ARGB32, as
// expand565. A 5-bit channel c placed at bit 6 of its halfword lane plus
// itself shifted by 5 is c * 33 << 6, a 6-bit one at bit 4 plus itself shifted
// by 6 is c * 65 << 4: both put the bit-replicated byte in the lane's high
// byte, which the extend instructions take.
ORU_ARM_DSP_INLINE void expand565Pair(std::uint32_t w, std::uint32_t fiveBitsAt6, std::uint32_t sixBitsAt4,
                                      std::uint32_t &first, std::uint32_t &second)
{
    const std::uint32_t b6 = maskShiftedLeft<6>(fiveBitsAt6, w);
    const std::uint32_t g4 = maskShiftedRight<1>(sixBitsAt4, w);
    const std::uint32_t r6 = maskShiftedRight<5>(fiveBitsAt6, w);
    const std::uint32_t b = uxtb16Ror8(b6 + (b6 << 5));
    const std::uint32_t g = uxtb16Ror8(g4 + (g4 << 6));
    const std::uint32_t ar = uxtab16Ror8(0xFF00FF00u, r6 + (r6 << 5));
    first = lowOfFirstHighOfSecondShifted(b, ar) | (g << 8);
    second = highOfFirstLowFromSecondsHigh(ar, b) | (g >> 8);
}

// dest[i] = expand565(src[i]), four pixels a step from a word-aligned source;
// returns the pixels done.
inline int expand565Row(std::uint32_t *dest, const std::uint16_t *src, int count)
{
    int blocks = count >> 2;
    if (blocks <= 0)
        return 0;
    const auto *s = reinterpret_cast<const std::uint32_t *>(src);
    std::uint32_t *d = dest;
    do {
        const std::uint32_t w0 = s[0], w1 = s[1];
        s += 2;
        std::uint32_t p0, p1, p2, p3;
        expand565Pair(w0, 0x07C007C0u, 0x03F003F0u, p0, p1);
        expand565Pair(w1, 0x07C007C0u, 0x03F003F0u, p2, p3);
        storePairAndStep(d, p0, p1);
        storePairAndStep(d, p2, p3);
    } while (--blocks);
    return count & ~3;
}

// interpolate_4_pixels: per channel (a * (256 - w) + b * w) >> 8 across each
// row with distx, then down with disty, truncating; the channels stay split
// into their two-lane halves between the steps.
ORU_ARM_DSP_INLINE std::uint32_t interpolate4Pixels(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl,
                                                    std::uint32_t br, std::uint32_t distx, std::uint32_t disty)
{
    const std::uint32_t idx = 256 - distx, idy = 256 - disty;
    const std::uint32_t topRb = uxtb16Ror8(__uxtb16(tl) * idx + __uxtb16(tr) * distx);
    const std::uint32_t topAg = uxtb16Ror8(uxtb16Ror8(tl) * idx + uxtb16Ror8(tr) * distx);
    const std::uint32_t bottomRb = uxtb16Ror8(__uxtb16(bl) * idx + __uxtb16(br) * distx);
    const std::uint32_t bottomAg = uxtb16Ror8(uxtb16Ror8(bl) * idx + uxtb16Ror8(br) * distx);
    const std::uint32_t rb = uxtb16Ror8(topRb * idy + bottomRb * disty);
    const std::uint32_t ag = (topAg * idy + bottomAg * disty) & 0xFF00FF00u;
    return ag | rb;
}

// Inserts the low Width bits of value into base at bit Lsb.
template <int Lsb, int Width>
ORU_ARM_DSP_INLINE std::uint32_t insertBits(std::uint32_t base, std::uint32_t value)
{
    __asm("bfi %0, %1, %2, %3" : "+r"(base) : "r"(value), "i"(Lsb), "i"(Width));
    return base;
}

// pack565 of first in the low half and of second in the high half.
ORU_ARM_DSP_INLINE std::uint32_t pack565Pair(std::uint32_t first, std::uint32_t second)
{
    std::uint32_t w = (first >> 3) & 0x1Fu;
    w = insertBits<5, 6>(w, first >> 10);
    w = insertBits<11, 5>(w, first >> 19);
    w = insertBits<16, 5>(w, second >> 3);
    w = insertBits<21, 6>(w, second >> 10);
    return insertBits<27, 5>(w, second >> 19);
}

// Premultiplied ARGB32 pixels (little-endian, at any byte address) over
// RGB565 ones at full opacity, two a step from a word-aligned destination:
// dest = pack565(src + expand565(dest) * (255 - alpha(src)) / 255). No test
// of the alpha: an opaque source packs itself, a transparent one (all zero)
// gives the pixel back. Returns the pixels done.
inline int argb32OverRgb565Row(std::uint16_t *dest, const std::uint8_t *src, int count)
{
    int pairs = count >> 1;
    if (pairs <= 0)
        return 0;
    auto *d = reinterpret_cast<std::uint32_t *>(dest);
    const std::uint8_t *s = src;
    do {
        std::uint32_t s0, s1, e0, e1;
        std::memcpy(&s0, s, 4);
        std::memcpy(&s1, s + 4, 4);
        s += 8;
        expand565Pair(*d, 0x07C007C0u, 0x03F003F0u, e0, e1);
        *d++ = pack565Pair(over(s0, e0), over(s1, e1));
    } while (--pairs);
    return count & ~1;
}

#undef ORU_ARM_DSP_INLINE

} // namespace Oru::Private::Graphics::ArmDsp

#endif
