// Data shared by the stages of a transformed blit: coverage spans, the source
// texture and the inverse mapping handed from the edge scan to the fetchers.
#pragma once

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/raster/pixel_buffer_view.h"

#include <cstdint>

namespace Oru::Private::Graphics {

struct Span {
    std::int16_t x;
    std::uint16_t len;
    std::int16_t y;
    std::uint8_t coverage;
};

// The source texture; x1, y1, x2, y2 bound the readable pixels (x2, y2 exclusive).
struct TextureData {
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int bytesPerLine = 0;
    PixelFormat format = PixelFormat_ARGB32_Premultiplied;
    // Premultiplied colour of alpha-map textures.
    const std::uint32_t *colour = nullptr;
};

struct SpanData;
struct Operator;

// Returns length ARGB32PM source pixels for the destination pixels (x .. x +
// length - 1, y), either in buffer or elsewhere.
using TransformedFetchFunc = const std::uint32_t *(*)(std::uint32_t *buffer, const Operator *op, const SpanData *data,
                                                      int y, int x, int length);

struct SpanData {
    enum Flags : std::uint32_t { Fast = 1 };

    const PixelBufferView *destination = nullptr;
    // Inverse of the pixel transform: the centre (x + 0.5, y + 0.5) of a
    // destination pixel maps to source (m11 x + m21 y + dx, m12 x + m22 y + dy),
    // divided by w = m13 x + m23 y + m33 when projective.
    float m11 = 1, m12 = 0, m13 = 0, m21 = 0, m22 = 1, m23 = 0, m33 = 1, dx = 0, dy = 0;
    std::uint32_t flags = 0;
    TextureData texture;
    int constAlpha = 256;
    TransformedFetchFunc fetch = nullptr;

    bool fast() const { return (flags & Fast) != 0; }
};

// The chosen stages of one blend_spans call.
struct Operator {
    using DestFetch = std::uint32_t *(*)(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);
    using DestStore = void (*)(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count);
    using Compose = void (*)(std::uint32_t *dest, const std::uint32_t *src, int length, std::uint32_t constAlpha);

    DestFetch destFetch = nullptr;
    DestStore destStore = nullptr;
    TransformedFetchFunc srcFetch = nullptr;
    Compose compose = nullptr;
};

} // namespace Oru::Private::Graphics
