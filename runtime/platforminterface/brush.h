// Fill description: only solid colours are drawn.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rgba32.h"

namespace Oru::PlatformInterface {

struct Brush {
    enum Type : std::uint8_t { SolidColor = 0 };

    std::uint8_t type = SolidColor;
    Rgba32 solidColor;

    constexpr Brush() = default;
    constexpr explicit Brush(Rgba32 c) : solidColor(c) {}

    // The colour of a solid brush; any other type is fatal.
    Rgba32 color() const;
};

} // namespace Oru::PlatformInterface
