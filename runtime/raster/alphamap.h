// A coverage bitmap (1 or 8 bits per pixel) with the empty border around its
// ink: the form in which glyphs and pre-rendered text are handed around.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/platformtexture.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

struct AlphaMap {
    const std::uint8_t *data = nullptr; // not owned
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t bitsPerPixel = 8; // 1 (most significant bit first) or 8
    // One byte each from the high byte: left, top, right, bottom.
    std::uint32_t margins = 0;

    int leftMargin() const { return int(margins >> 24); }
    int topMargin() const { return int((margins >> 16) & 0xFF); }
    int rightMargin() const { return int((margins >> 8) & 0xFF); }
    int bottomMargin() const { return int(margins & 0xFF); }

    // Rows are packed: width bytes at 8 bits, whole bytes of bits otherwise.
    int stride() const { return bitsPerPixel == 8 ? width : (width * bitsPerPixel + 7) / 8; }
    // The inked part: margins removed.
    PlatformInterface::Rect contentRect() const;
    PlatformInterface::PixelDataPointer dataAtOffset(int x, int y) const;
    // The map as an Alpha1 or Alpha8 texture for the drawing engines.
    PlatformInterface::Texture texture() const;
};

} // namespace Oru::Private
