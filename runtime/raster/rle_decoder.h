// Decoder of run-length encoded texture data. Packets: one header byte (bit 7
// set = run, clear = literal; bits 0..6 = count - 1), then one pixel value for a
// run or count values for a literal. Pixels are 4-byte premultiplied ARGB32
// words (little-endian, byte-aligned) or 3-byte blue, green, red triplets.
// Packets run across row ends.
#pragma once

#include "runtime/platforminterface/pixelformat.h"

#include <cstddef>
#include <cstdint>

namespace Oru::Private::Graphics {

// x within the output row, output row, pixel value, count, user data.
using RleRunCallback = void (*)(int x, int row, std::uint32_t value, int count, void *userData);
// x within the output row, output row, first stored pixel, count, user data.
using RleLiteralCallback = void (*)(int x, int row, const std::uint8_t *pixels, int count, void *userData);

constexpr int rlePixelSize(PixelFormat format)
{
    return format == PixelFormat_RLE_RGB888 ? 3 : 4;
}

// Reads one stored pixel as a 32-bit word; 3-byte pixels become opaque.
inline std::uint32_t readRlePixel(const std::uint8_t *p, int pixelSize)
{
    if (pixelSize == 3)
        return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Hands every run or literal stretch of the source rectangle (x, y, w, h) of an
// image rowWidth pixels wide to the callbacks, in stream order. Never reads
// beyond dataSize bytes nor past the packet holding the last wanted pixel.
// Returns false when the data ends before the rectangle is complete or the
// request lies outside the rows; an empty rectangle decodes nothing and succeeds.
bool decompressRle(const std::uint8_t *data, std::size_t dataSize, PixelFormat format, int x, int y, int rowWidth,
                   int w, int h, RleRunCallback runCallback, RleLiteralCallback literalCallback, void *userData);

} // namespace Oru::Private::Graphics
