// Whole-row solid blends, for rectangle fills with a translucent colour.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// Each pixel becomes colour + pixel * (255 - alpha(colour)) / 255 (colour premultiplied).
void blendSolidRowArgb32(std::uint32_t *row, int count, std::uint32_t colour);

} // namespace Oru::Private::Graphics
