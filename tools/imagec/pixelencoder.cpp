/*
 * Turns unpremultiplied ARGB words into the bytes of a stored pixel format. encodePixels chooses
 * between three ways by format: a bit mask for Alpha1, packets made by rleEncode for the RLE
 * formats, and a plain run of words for the rest. The last two go through putWord, which fixes the
 * byte order. Rows follow one another without padding, apart from the unused bits that end an
 * Alpha1 row.
 */
#include "tools/imagec/pixelencoder.h"

#include <cstring>

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/raster/pixel_packing.h"

namespace Quiver::ImageCompiler {

namespace {

using Oru::PlatformInterface::Rgba32;
namespace Packing = Oru::Private::Graphics;

std::uint32_t premultiplied(std::uint32_t argb)
{
    return Rgba32(argb).premultiplied().value;
}

// Writes the lowest byte first whatever the host's byte order. With bytes = 3 the word 0xFF102030
// becomes 30 20 10, so the alpha byte is dropped.
void putWord(std::vector<std::uint8_t> &out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// Stops at the first pixel that is not opaque. A picture without pixels counts as opaque.
std::uint8_t resolveRleFormat(const Picture &picture)
{
    for (std::uint32_t p : picture.pixels) {
        if ((p >> 24) != 0xFF)
            return Oru::PixelFormat_RLE_ARGB32_Premultiplied;
    }
    return Oru::PixelFormat_RLE_RGB888;
}

// Each pass writes one packet and moves i past the pixels it covers. The pixels A A A B C give
// 0x82 A, a run of three, then 0x01 B C, a literal of two.
std::vector<std::uint8_t> rleEncode(const std::vector<std::uint8_t> &pixels, int pixelSize)
{
    std::vector<std::uint8_t> out;
    const std::size_t count = pixels.size() / pixelSize;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(&pixels[a * pixelSize], &pixels[b * pixelSize], pixelSize) == 0;
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        // A packet covers at most 128 pixels because count - 1 has seven bits; a longer run
        // continues in a new packet.
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), &pixels[i * pixelSize], &pixels[i * pixelSize] + pixelSize);
            i += run;
            continue;
        }
        // A literal stretch ends where a run of two or more begins.
        std::size_t literal = 1;
        // The next pixel joins the literal unless it equals the one after it. The last pixel has
        // no successor, so it joins when there is room.
        while (i + literal < count && literal < 128 && !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        out.push_back(static_cast<std::uint8_t>(literal - 1));
        out.insert(out.end(), &pixels[i * pixelSize], &pixels[(i + literal) * pixelSize]);
        i += literal;
    }
    return out;
}

EncodedPixels encodePixels(const Picture &picture, std::uint8_t format)
{
    EncodedPixels result{format, 0, {}};
    const int w = picture.width;
    const int h = picture.height;
    std::vector<std::uint8_t> &out = result.data;
    auto pixel = [&](int x, int y) { return picture.pixels[std::size_t(y) * w + x]; };

    switch (format) {
    case Oru::PixelFormat_Alpha1: {
        result.bytesPerLine = (w + 7) / 8;
        out.assign(std::size_t(result.bytesPerLine) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in the row's second
                // byte. Alpha from 128 up counts as set.
                if ((pixel(x, y) >> 24) >= 128)
                    out[std::size_t(y) * result.bytesPerLine + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        return result;
    }
    case Oru::PixelFormat_RLE_ARGB32_Premultiplied:
    case Oru::PixelFormat_RLE_RGB888: {
        const int size = format == Oru::PixelFormat_RLE_RGB888 ? 3 : 4;
        std::vector<std::uint8_t> raw;
        for (std::uint32_t p : picture.pixels)
            putWord(raw, size == 3 ? p : premultiplied(p), size);
        // This is the length of a decoded row; packets have no fixed length per row.
        result.bytesPerLine = w * size;
        out = rleEncode(raw, size);
        return result;
    }
    default:
        break;
    }

    const int bytes = Oru::bitsPerPixel(static_cast<Oru::PixelFormat>(format)) / 8;
    result.bytesPerLine = w * bytes;
    for (std::uint32_t p : picture.pixels) {
        switch (format) {
        case Oru::PixelFormat_ARGB32:
            putWord(out, p, 4);
            break;
        case Oru::PixelFormat_ARGB32_Premultiplied:
            putWord(out, premultiplied(p), 4);
            break;
        case Oru::PixelFormat_RGB32:
            // Forces the top byte to opaque and leaves the colours as they are, without
            // multiplying by the old alpha.
            putWord(out, 0xFF000000u | p, 4);
            break;
        case Oru::PixelFormat_RGB565:
            putWord(out, Packing::pack565(p), 2);
            break;
        case Oru::PixelFormat_ARGB4444:
            putWord(out, Packing::pack4444(p), 2);
            break;
        case Oru::PixelFormat_ARGB4444_Premultiplied:
            // Premultiplied while the channels still have 8 bits, before packing cuts them to 4.
            putWord(out, Packing::pack4444(premultiplied(p)), 2);
            break;
        case Oru::PixelFormat_Alpha8:
            putWord(out, p >> 24, 1);
            break;
        case Oru::PixelFormat_RGB332:
            putWord(out, Packing::pack332(p), 1);
            break;
        }
    }
    return result;
}

} // namespace Quiver::ImageCompiler
