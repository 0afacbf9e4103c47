// Conversion of ARGB pictures into the stored form of each texture format,
// run-length encoding included.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/imagec/pngreader.h"

namespace Quiver::ImageCompiler {

struct EncodedPixels {
    std::uint8_t format;
    std::int32_t bytesPerLine;
    std::vector<std::uint8_t> data;
};

// The format "rle" asks for: RLE ARGB32 premultiplied when any pixel is not
// opaque, else RLE RGB888.
std::uint8_t resolveRleFormat(const Picture &picture);

// format is one of the plain or RLE formats the image options name.
EncodedPixels encodePixels(const Picture &picture, std::uint8_t format);

// Packets of one header byte (bit 7: run; bits 0..6: count - 1) followed by
// one pixel (run) or count pixels (literal), across row ends. Pixels are
// pixelSize bytes each.
std::vector<std::uint8_t> rleEncode(const std::vector<std::uint8_t> &pixels, int pixelSize);

} // namespace Quiver::ImageCompiler
