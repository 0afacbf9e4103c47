// The drawing engines' view of one texture, built per draw from the
// runtime's texture record.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/pixelformat.h"

namespace Oru::PlatformInterface {

struct Texture {
    // Flag added to the texture's own flag byte when it has margins.
    static constexpr std::uint8_t HasMargins = 0x08;
    // Drawn by the GPU engine from a preprocessed copy.
    static constexpr std::uint8_t Preprocessed = 0x10;

    const std::uint8_t *data = nullptr;
    PixelFormat format = PixelFormat_ARGB32;
    std::uint8_t flags = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t bitsPerPixel = 0;
    std::int16_t bytesPerLine = 0;

    // Unchecked: callers stay inside the texture.
    PixelDataPointer pixelData(int x, int y) const
    {
        const int bitIndex = x * bitsPerPixel;
        return {const_cast<std::uint8_t *>(data) + y * bytesPerLine + bitIndex / 8,
                static_cast<std::uint8_t>(bitIndex % 8)};
    }
};

} // namespace Oru::PlatformInterface
