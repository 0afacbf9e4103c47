// Rows converted to premultiplied ARGB32 without blending, for images drawn at
// full opacity whose pixels are all opaque.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// dest[i] = expand565(src[i]) for count pixels.
void expandRgb565Row(std::uint32_t *dest, const std::uint16_t *src, int count);

// expandRgb565Row over height rows; the strides are in bytes.
void expandRgb565Rows(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width,
                      int height);

} // namespace Oru::Private::Graphics
