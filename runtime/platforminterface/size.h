// Integer size of the platform interface.
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

// Pixel size; width and height pack into one 32-bit word.
struct Size {
    std::int16_t width = 0;
    std::int16_t height = 0;

    constexpr Size() = default;
    constexpr Size(std::int16_t w, std::int16_t h) : width(w), height(h) {}

    friend constexpr bool operator==(Size, Size) = default;
};

} // namespace Oru::PlatformInterface
