// A frame's pixel as {R, G, B}, for tests that compare single pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/image_compare/reference_image.h"

namespace Quiver::Testing {

inline std::vector<int> pixel(const RgbaImage &frame, int x, int y)
{
    const std::uint8_t *p = &frame.rgba[std::size_t(y * frame.width + x) * 4];
    return {p[0], p[1], p[2]};
}

} // namespace Quiver::Testing
