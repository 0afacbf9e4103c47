// Whole-row solid blends, for rectangle fills with a translucent colour and
// for the spans of a path at one coverage.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// Each pixel becomes colour + pixel * (255 - alpha(colour)) / 255 (colour premultiplied).
void blendSolidRowArgb32(std::uint32_t *row, int count, std::uint32_t colour);

// Each pixel blended with colour (premultiplied, alpha its alpha) at one
// coverage 0..255, exactly as blend_argb32_withAlpha blends a single pixel.
void blendCoverageRowArgb32(std::uint32_t *row, int count, std::uint32_t colour, std::uint32_t alpha,
                            std::uint32_t coverage);

// The same for RGB565 pixels, exactly as blend_rgb565_withAlpha (colour packed).
void blendCoverageRowRgb565(std::uint16_t *row, int count, std::uint16_t colour, std::uint32_t alpha,
                            std::uint32_t coverage);

} // namespace Oru::Private::Graphics
