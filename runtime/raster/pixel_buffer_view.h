// A plain view of pixel memory: what the pipeline needs of a drawing device or
// a texture (format, size, first scan line, bytes per line).
#pragma once

#include "runtime/platforminterface/pixelformat.h"

#include <cstdint>

namespace Oru::Private::Graphics {

struct PixelBufferView {
    PixelFormat format = PixelFormat_ARGB32_Premultiplied;
    int width = 0;
    int height = 0;
    std::uint8_t *bits = nullptr;
    int bytesPerLine = 0;

    std::uint8_t *scanLine(int y) const { return bits + y * bytesPerLine; }
};

} // namespace Oru::Private::Graphics
