// Reads and writes of single pixels, including the 1-bit alpha-map coverage.
#pragma once

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/raster/pixel_layouts.h"
#include "runtime/raster/pixel_packing.h"

#include <cstdint>

namespace Oru::Private::Graphics {

template <PixelLayout::BPP Depth>
std::uint32_t fetchPixel(const std::uint8_t *data, int index);

// Bit 7 - (index mod 8) of byte index / 8: 0 or 1.
template <>
inline std::uint32_t fetchPixel<PixelLayout::BPP1MSB>(const std::uint8_t *data, int index)
{
    return (data[index >> 3] >> (7 - (index & 7))) & 1u;
}

// 1-bit coverage at index counted from the pointer's bit offset: 0 or 255.
inline std::uint32_t fetchAlphaMapCoverage(const std::uint8_t *byte, int bitOffset, int index)
{
    return fetchPixel<PixelLayout::BPP1MSB>(byte, bitOffset + index) * 255u;
}

template <PixelLayout::BPP Depth>
void storePixel(std::uint8_t *data, int index, std::uint32_t pixel);

// A 24-bit pixel as bytes pixel >> 16, pixel >> 8, pixel at data + 3 * index.
template <>
inline void storePixel<PixelLayout::BPP24>(std::uint8_t *data, int index, std::uint32_t pixel)
{
    std::uint8_t *p = data + 3 * index;
    p[0] = std::uint8_t(pixel >> 16);
    p[1] = std::uint8_t(pixel >> 8);
    p[2] = std::uint8_t(pixel);
}

// A colour converted to the stored pixel of RGB565 or ARGB4444.
template <PixelFormat F>
constexpr std::uint16_t fromRgba32(PlatformInterface::Rgba32 colour)
{
    static_assert(F == PixelFormat_RGB565 || F == PixelFormat_ARGB4444);
    if constexpr (F == PixelFormat_RGB565)
        return pack565(colour.value);
    else
        return pack4444(colour.value);
}

} // namespace Oru::Private::Graphics

namespace Oru::Private {

// The straight colour of one stored pixel; colour is used by alpha maps only.
// Formats without a conversion here give 0 (transparent).
PlatformInterface::Rgba32 getPixel(const std::uint8_t *pixel, PixelFormat format, PlatformInterface::Rgba32 colour);

} // namespace Oru::Private
