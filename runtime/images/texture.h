// The records the asset compiler emits for one image: a RasterBuffer per
// image and one Texture per rectangle of its pixels. Static images are
// constant-initialised records; segment images are filled at start-up.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::PlatformInterface {
struct Texture;
}

namespace Oru::Private {

struct ResourceCacheNode;

// Alignment of texture copies made by the resource cache; the image's static
// constructor sets it from the platform configuration.
extern int imageRequiredAlignment;

struct Texture {
    // Flag bits of the flags byte.
    static constexpr std::uint8_t LoadThroughCache = 0x04;
    static constexpr std::uint8_t HasMargins = 0x08;
    static constexpr std::uint8_t NoCache = 255;

    const std::uint8_t *data;
    std::uint8_t flags;
    std::uint8_t cacheIndex;
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
    std::int16_t bytesPerLine;
    std::uint8_t format;
    // Transparent padding, one byte each from the high byte: left, top, right, bottom.
    std::uint32_t margins;
    // 0 in every image built; anything else sends bits() to the cache path.
    std::uint32_t extraData;
    std::uint32_t dataSize;
    // Set while the texture's data sits in a resource cache.
    mutable ResourceCacheNode *cacheNode;

    // The pixel data to draw from, loading it into its resource cache first
    // when the texture is flagged for that. Null when the cache cannot hold it.
    const std::uint8_t *bits() const;
    // The texture's rectangle within its image, margins removed.
    PlatformInterface::Rect actualRect() const;
    int bitsPerPixel() const;
    // The drawing engines' view of this texture.
    PlatformInterface::Texture platformTexture() const;

    int leftMargin() const { return static_cast<int>(margins >> 24); }
    int topMargin() const { return static_cast<int>((margins >> 16) & 0xFF); }
    int rightMargin() const { return static_cast<int>((margins >> 8) & 0xFF); }
    int bottomMargin() const { return static_cast<int>(margins & 0xFF); }
};

struct RasterBuffer {
    // Colours alpha-map images; 0xFFFFFFFF otherwise.
    std::uint32_t color;
    std::int32_t width;
    std::int32_t height;
    std::int32_t textureCount;
    Texture *textures;
};

static_assert(sizeof(void *) != 4 || (sizeof(Texture) == 36 && sizeof(RasterBuffer) == 20),
              "the board's texture table holds 36-byte texture records");

// Points the texture at a copy of its data in memory of the given type. A
// platform without an allocator for the type leaves the data where it is.
void copyTextureToRAM(Texture *texture, unsigned char alignment, unsigned long size,
                      PlatformInterface::MemoryAllocator::AllocationType type);

} // namespace Oru::Private
