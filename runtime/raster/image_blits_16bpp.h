// Rectangle blits of premultiplied ARGB32 images onto 16-bit destinations.
// Addresses are byte addresses of the top-left pixels, strides in bytes.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// Onto RGB565 at full opacity.
void blend_argb32_on_rgb16(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width,
                           int height);

// Onto RGB565 at a constant alpha 0..255 (on the 0..256 opacity scale).
void blend_argb32_on_rgb16_const_alpha(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride,
                                       int width, int height, int constAlpha);

// Onto premultiplied ARGB4444 at a constant alpha 0..256.
void blend_argb32_on_argb16(std::uint8_t *dest, int destStride, const std::uint8_t *src, int srcStride, int width,
                            int height, int constAlpha);

} // namespace Oru::Private::Graphics
