// Untransformed drawing of a run-length encoded texture: picks the row
// callbacks for the destination format, source format and opacity.
#pragma once

#include "runtime/platforminterface/pixelformat.h"

#include <cstddef>
#include <cstdint>

namespace Oru::Private::Graphics {

struct RleImage {
    const std::uint8_t *data = nullptr;
    std::size_t dataSize = 0;
    PixelFormat format = PixelFormat_RLE_ARGB32_Premultiplied; // or PixelFormat_RLE_RGB888
    int rowWidth = 0;                                          // pixels per stored row
};

// Blends the source rectangle (x, y, w, h) of image with its top-left pixel
// at destination (a 32-bit, RGB565 or premultiplied ARGB4444 buffer).
// Opacity 0..256; 0 draws nothing. Returns false for an unsupported pairing
// or data that ends early (whatever was decoded stays drawn).
bool blendRleImage(std::uint8_t *destination, int destBytesPerLine, PixelFormat destFormat, const RleImage &image,
                   int x, int y, int w, int h, int opacity);

} // namespace Oru::Private::Graphics
