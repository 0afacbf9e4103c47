// The stand-in's pixel arithmetic: formats in memory, the linear and tiled
// layouts, premultiplication and blending. Inside, pixels are premultiplied
// 32-bit words 0xAARRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standins/gpu/vexa.h"

namespace VexaSim::Detail {

// 0 for a format the GPU does not know.
unsigned bytesPerPixel(std::uint8_t format);

// A buffer as one command sees it.
struct Surface {
    unsigned char *base = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool tiled = false;
    std::uint8_t format = 0;
    bool premultiplied = false; // how BGRA8888 and BGRA4444 pixels are held
    bool opaque = false;        // a source whose alpha is taken as 255
};

Surface surfaceOf(const vexa_buffer_t &buffer, bool premultiplied);

// Byte offset of pixel (x, y); see README.md for the tiled layout.
std::size_t pixelOffset(const Surface &surface, int x, int y);

// The pixel at (x, y) as a premultiplied word.
std::uint32_t fetchPixel(const Surface &surface, int x, int y);
void storePixel(const Surface &surface, int x, int y, std::uint32_t premultiplied);

// c x a / 255 for 8-bit c and a, rounded: t = c x a, (t + (t >> 8) + 128) >> 8.
inline std::uint32_t mul255(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a;
    return (t + (t >> 8) + 128) >> 8;
}

// All four channels times a / 255.
std::uint32_t scalePixel(std::uint32_t pixel, std::uint32_t a);
// Channel by channel product / 255.
std::uint32_t multiplyPixels(std::uint32_t p, std::uint32_t q);
std::uint32_t premultiply(std::uint32_t straight);
std::uint32_t unpremultiply(std::uint32_t premultiplied);
// A colour of the API (red in the low byte, straight) as a premultiplied word.
std::uint32_t premultipliedColor(vexa_color_t color);

// Composes one source pixel with the given coverage onto the target.
void blendPixel(const Surface &target, int x, int y, std::uint32_t source, unsigned coverage, vexa_blend_t blend);

} // namespace VexaSim::Detail
