// Channel arithmetic on 32-bit A R G B words. Two channels are handled in one
// register: red and blue by masking with 0x00FF00FF, alpha and green after a
// shift by 8. No lane intermediate exceeds 16 bits, so the paired form gives
// exactly the per-channel result.
#pragma once

#include <array>
#include <cstdint>

namespace Oru::Private::Graphics {

// Rounded c * a / 255 for one 8-bit channel and a factor 0..255.
constexpr std::uint32_t mulDiv255(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a;
    return (t + (t >> 8) + 128) >> 8;
}

constexpr std::uint32_t alphaOf(std::uint32_t p)
{
    return p >> 24;
}

// All four channels of x times a / 255 (a in 0..255), rounded.
inline std::uint32_t BYTE_MUL_MAYBE_INLINE(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t rb = (x & 0x00FF00FFu) * a;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return ag | rb;
}

// Per channel (x * a + y * b) / 255 rounded; the caller keeps the channel sums
// below 65536 (weights summing to at most 255, or premultiplied colours).
inline std::uint32_t INTERPOLATE_PIXEL_255(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b)
{
    std::uint32_t rb = (x & 0x00FF00FFu) * a + (y & 0x00FF00FFu) * b;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a + ((y >> 8) & 0x00FF00FFu) * b;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return ag | rb;
}

// Straight ARGB32 to premultiplied: alpha kept, colours times alpha / 255.
inline std::uint32_t premultiplyPixel(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    std::uint32_t rb = (p & 0x00FF00FFu) * a;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = mulDiv255((p >> 8) & 0xFF, a);
    return (a << 24) | rb | (g << 8);
}

namespace Detail {
constexpr std::array<std::uint32_t, 256> makeInversePremultiplyFactors()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t a = 1; a < 256; ++a)
        table[a] = 0xFF00FFu / a;
    return table;
}
} // namespace Detail

// floor(0xFF00FF / alpha); entry 0 is 0.
inline constexpr std::array<std::uint32_t, 256> inv_premul_factor = Detail::makeInversePremultiplyFactors();

// Premultiplied to straight ARGB32. Channels larger than their alpha (not a
// valid premultiplied word) saturate at 255 instead of wrapping.
inline std::uint32_t unpremultiplyPixel(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    const std::uint32_t f = inv_premul_factor[a];
    auto channel = [f](std::uint32_t c) {
        const std::uint32_t v = (c * f + 0x8000u) >> 16;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

} // namespace Oru::Private::Graphics
