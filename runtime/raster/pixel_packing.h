// Expansion of the small pixel formats to 32-bit words and their truncating
// packings, plus MUL4, the nibble scaling used on ARGB4444 pixels.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// RGB565 to opaque ARGB32 by bit replication.
constexpr std::uint32_t expand565(std::uint32_t p)
{
    const std::uint32_t r5 = (p >> 11) & 0x1F;
    const std::uint32_t g6 = (p >> 5) & 0x3F;
    const std::uint32_t b5 = p & 0x1F;
    return 0xFF000000u | (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
}

// The top 5, 6 and 5 bits of red, green and blue.
constexpr std::uint16_t pack565(std::uint32_t p)
{
    return static_cast<std::uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}

// The top nibble of alpha, red, green and blue.
constexpr std::uint16_t pack4444(std::uint32_t p)
{
    return static_cast<std::uint16_t>(((p >> 16) & 0xF000u) | ((p >> 12) & 0x0F00u) | ((p >> 8) & 0x00F0u) |
                                      ((p >> 4) & 0x000Fu));
}

// ARGB4444 to ARGB32, each nibble n becoming n * 17 (no premultiplication).
constexpr std::uint32_t expand4444(std::uint32_t p)
{
    const std::uint32_t spread = ((p & 0xF000u) << 12) | ((p & 0x0F00u) << 8) | ((p & 0x00F0u) << 4) | (p & 0x000Fu);
    return spread * 0x11u;
}

// RGB332 to opaque ARGB32: 3-bit channels by replication, blue times 85.
constexpr std::uint32_t expand332(std::uint32_t p)
{
    const std::uint32_t r3 = (p >> 5) & 7;
    const std::uint32_t g3 = (p >> 2) & 7;
    const std::uint32_t b2 = p & 3;
    return 0xFF000000u | (((r3 << 5) | (r3 << 2) | (r3 >> 1)) << 16) | (((g3 << 5) | (g3 << 2) | (g3 >> 1)) << 8) |
           (b2 * 85);
}

constexpr std::uint8_t pack332(std::uint32_t p)
{
    const std::uint32_t r = (p >> 16) & 0xFF;
    const std::uint32_t g = (p >> 8) & 0xFF;
    const std::uint32_t b = p & 0xFF;
    return static_cast<std::uint8_t>((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6));
}

// The four nibbles of x scaled by f / 15 (f in 0..15), one nibble per byte so
// that a single multiplication scales all four. f never exceeds 7 in the
// multiplication: larger factors subtract the complement's scaling instead.
constexpr std::uint32_t MUL4(std::uint32_t x, std::uint32_t f)
{
    auto scaleUpTo7 = [](std::uint32_t v, std::uint32_t k) {
        const std::uint32_t spread = (v & 0x0F0Fu) | ((v << 12) & 0x0F0F0000u);
        const std::uint32_t t = spread * k + 0x08080808u;
        return ((t >> 4) & 0x0F0Fu) | ((t >> 16) & 0xF0F0u);
    };
    x &= 0xFFFFu;
    if (f <= 7)
        return scaleUpTo7(x, f);
    return x - scaleUpTo7(x, 15 - f);
}

} // namespace Oru::Private::Graphics
