// Row-wise CPU access to each pixel format: conversions to and from
// premultiplied ARGB32 (ARGB32PM), indexed by PixelFormat.
#pragma once

#include "runtime/platforminterface/pixelformat.h"

#include <cstdint>

namespace Oru::Private::Graphics {

struct PixelLayout {
    enum BPP : std::uint8_t {
        BPPNone = 0,
        BPP1MSB = 1,
        BPP8 = 3,
        BPP16 = 4,
        BPP24 = 5,
        BPP32 = 6,
    };

    // Converts in place count words, each holding one raw pixel in its low bits.
    using ConvertFunc = void (*)(std::uint32_t *buffer, int count);
    // Returns count ARGB32PM pixels from pixel index of the row, either inside
    // the row itself or written to buffer.
    using FetchFunc = const std::uint32_t *(*)(std::uint32_t *buffer, const std::uint8_t *row, int index, int count);
    // Writes count ARGB32PM pixels at pixel index of the row.
    using StoreFunc = void (*)(std::uint8_t *row, const std::uint32_t *src, int index, int count);

    bool hasAlpha;
    bool isPremultiplied;
    BPP depth;
    ConvertFunc convertRow;
    FetchFunc fetchRow;
    StoreFunc storeRow;
    StoreFunc storeOpaqueRow;
};

// Entries 5, 6 and 10..13 are all zero: those formats have their own paths.
extern const PixelLayout pixelLayouts[14];

// The layout of a format, or null for formats without a row layout.
const PixelLayout *pixelLayoutFor(PixelFormat format);

} // namespace Oru::Private::Graphics
