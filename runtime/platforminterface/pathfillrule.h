// How the inside of a filled path is decided.
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

// Any value other than non-zero winding fills even-odd.
enum PathFillRule : std::uint8_t {
    PathFillRule_OddEven = 0,
    PathFillRule_NonZero = 1,
};

} // namespace Oru::PlatformInterface
