/*
 * Validates packed image segments, then fills in the raster buffers and textures they describe.
 * placeAssetSegments runs check over the whole list before it allocates the shared texture table,
 * and placeSegment then walks one segment's records into its slice of that table. The record
 * readers do no bounds checks of their own, so placing depends on check having passed. Textures
 * point into the segment unless their data is copied or shared with an earlier texture.
 */
#include "runtime/images/assetsegment.h"

#include <cstring>

#include "runtime/images/imagelookup.h"
#include "runtime/images/resourcecache.h"
#include "runtime/images/texturelayout.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private::AssetSegment {

namespace {

// Assembling the value from single bytes keeps it independent of the segment's alignment and the
// host's byte order: 4F 52 55 00 gives 0x0055524F.
std::uint32_t word(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t half(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

[[noreturn]] void damaged(DamageLine line, std::uint32_t p1, std::uint32_t p2)
{
    PlatformInterface::error(line, DamagedSegment, static_cast<std::int32_t>(p1), static_cast<std::int32_t>(p2), 0);
}

// True when [offset, offset + count * size) lies within the first limit bytes.
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t size, std::uint64_t limit)
{
    // Testing offset first keeps limit - offset from wrapping. The 64-bit parameters keep the
    // callers' count * size exact: offset 100, two records of 16 and limit 120 fail because 32 >
    // 20.
    return offset <= limit && count * size <= limit - offset;
}

// Plain formats are read row by row: every row must lie within the data.
// Run-length encoded and custom data have their own readers.
bool rowsFit(const TextureRecord &t)
{
    // The height test also keeps height - 1 below from going negative.
    if (t.format >= PixelFormat_RLE_ARGB32 || t.height == 0)
        return true;
    // The last row needs just its pixels, not the full stride: 10 pixels of 16 bits, 24 bytes per
    // line and 3 rows need 24 * 2 + 20 = 68 bytes.
    const std::uint64_t rowBits = std::uint64_t(t.width) *
                                  getTextureLayout(static_cast<PixelFormat>(t.format)).bitsPerPixel;
    return std::uint64_t(t.bytesPerLine) * 8 >= rowBits &&
           std::uint64_t(t.bytesPerLine) * (t.height - 1) + (rowBits + 7) / 8 <= t.dataSize;
}

} // namespace

std::uint32_t check(const std::uint8_t *segment)
{
    const std::uint32_t magic = word(segment);
    if (magic != Magic)
        damaged(BadMagic, Magic, magic);
    const std::uint32_t size = word(segment + 4);
    // The minimum is 12 + 16 + 4 = 32 bytes, which also keeps size - 4 below from wrapping.
    if (size < HeaderSize + TableHeaderSize + 4)
        damaged(BadSize, HeaderSize + TableHeaderSize + 4, size);
    const std::uint32_t end = word(segment + size - 4);
    if (end != EndMark)
        damaged(BadEndMark, EndMark, end);

    // Everything below must lie before the end mark.
    const std::uint32_t limit = size - 4;
    // tableHeader() follows this offset, so it has to be proven in range before the table is read.
    const std::uint32_t tableOffset = word(segment + 8);
    if (tableOffset < HeaderSize || !fits(tableOffset, 1, TableHeaderSize, limit))
        damaged(BadTableOffset, tableOffset, size);
    const TableHeader table = tableHeader(segment);
    if (!fits(table.imageOffset, table.imageCount, ImageRecordSize, limit))
        damaged(BadRecords, table.imageOffset, table.imageCount);
    if (!fits(table.textureOffset, table.textureCount, TextureRecordSize, limit))
        damaged(BadRecords, table.textureOffset, table.textureCount);

    // placeSegment hands out textures by a running index, so the images' counts must add up to the
    // table's count or it would read past the records. The 64-bit sum cannot wrap.
    std::uint64_t claimed = 0;
    for (std::uint32_t i = 0; i < table.imageCount; ++i)
        claimed += imageRecord(segment, i).textureCount;
    if (claimed != table.textureCount)
        damaged(BadRecords, static_cast<std::uint32_t>(claimed), table.textureCount);

    for (std::uint32_t i = 0; i < table.textureCount; ++i) {
        const TextureRecord t = textureRecord(segment, i);
        // Negative sizes are ruled out here because rowsFit converts them to unsigned.
        if (!fits(t.dataOffset, 1, t.dataSize, limit) || t.width < 0 || t.height < 0 || t.bytesPerLine < 0)
            damaged(BadTextureData, i, t.dataOffset);
        // The format is confirmed first because rowsFit looks up its layout.
        if (!isTextureFormat(t.format) || !rowsFit(t))
            damaged(BadTextureFormat, i, t.format);
    }
    return table.textureCount;
}

TableHeader tableHeader(const std::uint8_t *segment)
{
    const std::uint8_t *p = segment + word(segment + 8);
    return {word(p), word(p + 4), word(p + 8), word(p + 12)};
}

ImageRecord imageRecord(const std::uint8_t *segment, std::uint32_t index)
{
    const std::uint8_t *p = segment + tableHeader(segment).imageOffset + index * ImageRecordSize;
    return {word(p),
            half(p + 4),
            half(p + 6),
            p[8],
            p[9],
            half(p + 10),
            static_cast<std::int16_t>(half(p + 12)),
            static_cast<std::int16_t>(half(p + 14))};
}

TextureRecord textureRecord(const std::uint8_t *segment, std::uint32_t index)
{
    const std::uint8_t *p = segment + tableHeader(segment).textureOffset + index * TextureRecordSize;
    return {word(p),
            word(p + 4),
            word(p + 8),
            word(p + 12),
            p[16],
            static_cast<std::int16_t>(half(p + 18)),
            static_cast<std::int16_t>(half(p + 20)),
            static_cast<std::int16_t>(half(p + 22)),
            static_cast<std::int16_t>(half(p + 24)),
            static_cast<std::int16_t>(half(p + 26)),
            p[28],
            p[29]};
}

} // namespace Oru::Private::AssetSegment

namespace Oru::Private {

namespace {

// Expects a checked segment, with textures pointing at that segment's first slot. Images take
// consecutive slots, so texture counts of 2 and 3 give slots 0-1 and 2-4.
void placeSegment(const std::uint8_t *segment, Texture *textures)
{
    using namespace AssetSegment;
    const TableHeader table = tableHeader(segment);
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < table.imageCount; ++i) {
        const ImageRecord image = imageRecord(segment, i);
        const RasterBuffer *found = oxrImageLookup ? lookupImageHash(*oxrImageLookup, image.nameLength, image.nameHash)
                                                   : nullptr;
        if (!found)
            PlatformInterface::error(164, 85);
        // Segment images' raster buffers are writable records the tables point at.
        auto *buffer = const_cast<RasterBuffer *>(found);
        buffer->color = image.color;
        buffer->width = image.width;
        buffer->height = image.height;
        buffer->textureCount = image.textureCount;
        buffer->textures = textures + next;

        // Fixed before the loop, so the search for shared data below covers earlier images and not
        // this image's own textures.
        const std::uint32_t earlierImagesTextures = next;
        const std::uint8_t cacheIndex = resourceCacheIndexFor(image.allocationType);
        for (std::uint32_t k = 0; k < image.textureCount; ++k, ++next) {
            const TextureRecord r = textureRecord(segment, next);
            Texture &t = textures[next];
            t = Texture{segment + r.dataOffset, r.flags,  cacheIndex, r.x,         r.y,        r.width, r.height,
                        r.bytesPerLine,         r.format, r.margins,  r.extraData, r.dataSize, nullptr};
            // These textures keep the pointer into the segment that was set just above.
            if ((image.flags & StayInPlace) || (r.flags & Texture::LoadThroughCache))
                continue;
            bool shared = false;
            for (std::uint32_t e = 0; e < earlierImagesTextures; ++e) {
                // Equal offsets mean the same bytes, so the earlier texture's data pointer is
                // reused instead of making another copy.
                if (textureRecord(segment, e).dataOffset == r.dataOffset) {
                    t.data = textures[e].data;
                    shared = true;
                    break;
                }
            }
            if (!shared)
                copyTextureToRAM(&t, r.alignment, r.dataSize,
                                 static_cast<PlatformInterface::MemoryAllocator::AllocationType>(image.allocationType));
        }
    }
}

} // namespace

Texture *placeAssetSegments(const std::uint8_t *const *segments)
{
    std::uint64_t count = 0;
    for (const std::uint8_t *const *s = segments; *s; ++s)
        count += AssetSegment::check(*s);
    if (count == 0)
        return nullptr;
    const std::uint64_t bytes = count * sizeof(Texture);
    // A size beyond 32 bits is treated like a failed allocation, so the conversion to size_t
    // cannot truncate it.
    auto *table = bytes > 0xFFFFFFFFu ? nullptr : static_cast<Texture *>(oru_malloc(std::size_t(bytes)));
    if (!table)
        PlatformInterface::error(137, 86);
    // Follows the order of the counting pass: segments with 3 and 5 textures start at slots 0 and
    // 3.
    Texture *next = table;
    for (const std::uint8_t *const *s = segments; *s; ++s) {
        placeSegment(*s, next);
        next += AssetSegment::tableHeader(*s).textureCount;
    }
    return table;
}

} // namespace Oru::Private
