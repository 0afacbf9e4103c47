// What the drawing code needs to know of a texture's pixel format.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/raster/pixel_layouts.h"

namespace Oru::Private {

struct TextureLayout {
    PixelFormat format;
    std::uint8_t bitsPerPixel;
    // Null for formats the CPU pipeline reads through their own paths
    // (alpha maps, run-length encoded and custom data).
    Graphics::PixelLayout::FetchFunc fetch;
};

// True for the formats textures may have (getTextureLayout accepts them).
bool isTextureFormat(unsigned format);

// The layout of a texture format; an unknown format (RGB888 included, which
// textures never use) is fatal.
TextureLayout getTextureLayout(PixelFormat format);

} // namespace Oru::Private
