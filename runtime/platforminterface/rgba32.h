// A 32-bit ARGB colour (alpha in the top byte), stored unpremultiplied.
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

struct Rgba32 {
    std::uint32_t value = 0;

    constexpr Rgba32() = default;
    constexpr explicit Rgba32(std::uint32_t argb) : value(argb) {}

    // Each argument is taken as a byte.
    constexpr void setValue(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
    {
        value = (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
    }

    constexpr std::uint32_t alpha() const { return value >> 24; }
    constexpr std::uint32_t red() const { return (value >> 16) & 0xFFu; }
    constexpr std::uint32_t green() const { return (value >> 8) & 0xFFu; }
    constexpr std::uint32_t blue() const { return value & 0xFFu; }

    // Red and blue are scaled together in one word (two 8-bit lanes with room
    // for the carries), green on its own.
    constexpr Rgba32 premultiplied() const
    {
        const std::uint32_t a = alpha();
        if (a == 255)
            return *this;
        if (a == 0)
            return Rgba32(0);
        std::uint32_t rb = (value & 0x00FF00FFu) * a;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
        std::uint32_t g = ((value >> 8) & 0xFFu) * a;
        g = ((g + (g >> 8) + 0x80u) >> 8) & 0xFFu;
        return Rgba32(a << 24 | rb | g << 8);
    }

    friend constexpr bool operator==(Rgba32, Rgba32) = default;
};

} // namespace Oru::PlatformInterface
