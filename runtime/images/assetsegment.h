// Asset segments: images the asset compiler packs into one block of flash,
// described by image and texture records and placed into RasterBuffer and
// Texture records at start-up. All words are little-endian.
//
// Header: "ORU\0" at 0, total size at 4, offset of the image table header
// at 8; the segment's last four bytes are "END\0".
// Image table header (16 bytes): image count, texture count, offset of the
// image records, offset of the texture records.
// Image record (16 bytes): colour; name hash (16); name length (16); flags
// (8; StayInPlace); allocation type of copies (8); texture count (16);
// width, height (16 signed).
// Texture record (32 bytes): data offset; margins; further data word; data
// size; flags (8); unused (8); x, y, width, height, bytes per line (16 signed);
// copy alignment (8); pixel format (8); two unused bytes.
#pragma once

#include <cstdint>

#include "runtime/images/texture.h"

namespace Oru::Private::AssetSegment {

constexpr std::uint32_t Magic = 0x0055524F;   // "ORU\0"
constexpr std::uint32_t EndMark = 0x00444E45; // "END\0"
constexpr unsigned HeaderSize = 12;
constexpr unsigned TableHeaderSize = 16;
constexpr unsigned ImageRecordSize = 16;
constexpr unsigned TextureRecordSize = 32;
constexpr std::uint8_t StayInPlace = 0x01;

// Fatal error code of a damaged segment and the lines that tell the damage apart.
constexpr std::int32_t DamagedSegment = 84;
enum DamageLine : std::uint32_t {
    BadMagic = 111,
    BadSize = 115,
    BadEndMark = 119,
    BadTableOffset = 121,
    BadRecords = 123,
    BadTextureData = 125,
    BadTextureFormat = 127,
};

struct ImageRecord {
    std::uint32_t color;
    std::uint16_t nameHash;
    std::uint16_t nameLength;
    std::uint8_t flags;
    std::uint8_t allocationType;
    std::uint16_t textureCount;
    std::int16_t width;
    std::int16_t height;
};

struct TextureRecord {
    std::uint32_t dataOffset;
    std::uint32_t margins;
    std::uint32_t extraData;
    std::uint32_t dataSize;
    std::uint8_t flags;
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
    std::int16_t bytesPerLine;
    std::uint8_t alignment;
    std::uint8_t format;
};

struct TableHeader {
    std::uint32_t imageCount;
    std::uint32_t textureCount;
    std::uint32_t imageOffset;
    std::uint32_t textureOffset;
};

// Checks the segment's marks, its size, that every table, record and
// texture's data lies inside it, and that each texture has a known format
// whose rows fit its data; any damage is fatal error 84. Returns the
// segment's texture count.
std::uint32_t check(const std::uint8_t *segment);

TableHeader tableHeader(const std::uint8_t *segment);
ImageRecord imageRecord(const std::uint8_t *segment, std::uint32_t index);
TextureRecord textureRecord(const std::uint8_t *segment, std::uint32_t index);

} // namespace Oru::Private::AssetSegment

namespace Oru::Private {

// Start-up of an image's segment images: checks every segment of the
// null-terminated list, allocates one texture table for all of them, finds
// each image's raster buffer through the image lookup tables, fills it and
// its textures, and copies texture data to RAM unless the image stays in
// place or the texture loads through a resource cache. Returns the table
// (null when there are no textures); it lives for the rest of the program.
Texture *placeAssetSegments(const std::uint8_t *const *segments);

} // namespace Oru::Private
