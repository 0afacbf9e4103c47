/*
 * Keeps laid-out texts in a memory pool so that they can be drawn again without a new layout.
 * fillTextCacheEntry runs the layout once, collecting pixels through blendToAlphaMap or a joined
 * path through appendToPath, and puts the entry at the head of a linked list. An entry and its
 * owner's slot point at each other; when the slot moves on, the entry is orphaned and stays until
 * an eviction or sweepTextCache finds it old enough. setUpTextCache has to run before the first
 * fill, and releaseTextCache takes the whole pool away.
 */
#include "runtime/text/textcache.h"

#include <cstring>
#include <new>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/text/fontengine.h"
#include "runtime/text/textcachepool.h"

namespace Oru::Private {

using PlatformInterface::MemoryAllocator;
using PlatformInterface::PathData;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::Rgba32;

const TextCachePoolType *textCachePoolType = nullptr;
MemoryAllocator *textCacheAllocator = nullptr;
// Start of the pool's memory, kept for releaseTextCache because the allocator object lives in a
// separate block.
void *memoryPoolPtr = nullptr;
// Bytes in use as the pool reports them, read again after entries or path buffers come and go;
// eviction compares this with the budget.
unsigned textCacheSize = 0;
// Head of the list, newest entry first.
TextCacheEntry *TextCacheEntry::textCache = nullptr;
// Set when an entry loses its owner, so that sweepTextCache can return without walking the list
// when there are no orphans.
bool TextCacheEntry::hasEntriesPendingCleanup = false;

namespace {

constexpr MemoryAllocator::UsagePattern EntryUsage = static_cast<MemoryAllocator::UsagePattern>(0);
constexpr MemoryAllocator::UsagePattern PathBufferUsage = static_cast<MemoryAllocator::UsagePattern>(1);

void updateUsedBytes()
{
    textCacheSize = textCacheAllocator && textCachePoolType ? textCachePoolType->usedBytes(textCacheAllocator) : 0;
}

// Works for alignments that are not powers of two as well: 13 to a multiple of 4 is 16 / 4 * 4 =
// 16. An alignment of 0 or 1 changes nothing.
unsigned roundUp(unsigned value, unsigned alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Rows x bytes per row of the entry's pixels (its width is in pixels).
unsigned pixelBytes(const AlphaMap &map)
{
    return unsigned(map.height) * unsigned((map.width * map.bitsPerPixel + 7) >> 3);
}

void flushForAsyncRead(const void *address, unsigned bytes)
{
    if (bytes != 0)
        Platform::getPlatformInstance()->flushCachesForAsyncRead(address, bytes);
}

} // namespace

// Frees nothing: the entry stays in the list without an owner. With the link cut, a later free no
// longer touches the slot, which may be gone by then.
void TextCacheEntry::TextCacheCleanup::cleanup(TextCacheEntry *entry)
{
    if (!entry || !textCacheAllocator)
        return;
    entry->owner = nullptr;
    hasEntriesPendingCleanup = true;
}

void TextCacheEntry::PathDataDeleter::cleanup(void *block)
{
    if (block && textCacheAllocator)
        textCacheAllocator->free(block);
}

void resetTextCacheSlot(TextCacheEntry **slot, TextCacheEntry *entry)
{
    // Storing the same entry again must change nothing, or the entry in the slot would be orphaned
    // while still in use.
    if (*slot == entry)
        return;
    TextCacheEntry *old = *slot;
    *slot = entry;
    if (old)
        TextCacheEntry::TextCacheCleanup::cleanup(old);
}

void TextCacheEntry::free(TextCacheEntry *entry)
{
    if (entry->owner) {
        TextCacheEntry **slot = entry->owner;
        entry->owner = nullptr;
        // The slot is cleared only if it still points here, as it may hold another entry by now.
        if (*slot == entry)
            *slot = nullptr;
    }
    if (entry->next)
        entry->next->previous = entry->previous;
    if (entry->previous)
        entry->previous->next = entry->next;
    if (textCache == entry)
        textCache = entry->next;
    // Rows times bytes per row: a 1-bit entry's pixel width is 8 times its bytes.
    flushForAsyncRead(entry->map.data, pixelBytes(entry->map));
    // What hangs off the entry goes first, since the pointers to it are in the entry's own block.
    if (entry->pathHandle)
        entry->pathHandle->free();
    PathDataDeleter::cleanup(entry->coordinateBuffer);
    PathDataDeleter::cleanup(entry->segmentBuffer);
    textCacheAllocator->free(entry);
    updateUsedBytes();
}

// The glyph callback for pixel entries. Only the glyph's content rectangle is copied, placed with
// its top-left corner at position; colour and path are ignored.
void blendToAlphaMap(void *blendTarget, Point position, const AlphaMap *glyph, const PathData *, Rgba32)
{
    if (!glyph)
        return;
    auto *target = static_cast<TextCacheBlendTarget *>(blendTarget);
    const AlphaMap &entry = *target->map;
    if (glyph->bitsPerPixel != entry.bitsPerPixel)
        PlatformInterface::error(187, 172, entry.bitsPerPixel, glyph->bitsPerPixel);
    const Rect c = glyph->contentRect();
    const int cw = c.isEmpty() ? 0 : c.width();
    const int ch = c.isEmpty() ? 0 : c.height();
    if (glyph->bitsPerPixel * cw == 0 || ch == 0)
        return;
    const int gx = position.x;
    const int gy = position.y;
    const int entryStride = entry.stride();
    const int glyphStride = glyph->stride();
    // Glyph images may reach past the measured box: every write is clipped
    // to the entry.
    const int firstRow = gy < 0 ? -gy : 0;
    // In an entry of 20 rows, a glyph 10 rows high at gy = 15 stops before its row 5; at gy = -2
    // it starts with its row 2.
    const int lastRow = gy + ch > entry.height ? entry.height - gy : ch;

    if (entry.bitsPerPixel == 8) {
        const Rect r(position, PlatformInterface::Size(std::int16_t(cw), std::int16_t(ch)));
        const bool overlaps = r.intersects(target->written);
        // Read before the union below widens the box, since the overlap is counted against the
        // earlier glyphs alone.
        const int previousRight = target->written.x2;
        target->written = target->written.isNull() ? r : (target->written | r);
        // The right edge counts as a written column: with earlier glyphs reaching column 20 and gx
        // = 18, overlap is 3, so columns 18 to 20 are added to and the rest are overwritten.
        int overlap = previousRight - gx + 1;
        if (overlap > cw)
            overlap = cw;
        const int firstColumn = gx < 0 ? -gx : 0;
        const int lastColumn = gx + cw > entry.width ? entry.width - gx : cw;
        for (int row = firstRow; row < lastRow; ++row) {
            const std::uint8_t *s = glyph->data + (c.y1 + row) * glyphStride + c.x1;
            std::uint8_t *d = target->pixels + (gy + row) * entryStride + gx;
            for (int column = firstColumn; column < lastColumn; ++column) {
                if (overlaps && column < overlap) {
                    // The sum saturates: 200 + 100 is stored as 255, where a plain byte would wrap
                    // to 44.
                    const int sum = d[column] + s[column];
                    d[column] = std::uint8_t(sum > 255 ? 255 : sum);
                } else {
                    d[column] = s[column];
                }
            }
        }
        return;
    }
    if (entry.bitsPerPixel != 1)
        PlatformInterface::error(245, 177, entry.bitsPerPixel);

    const int entryBits = entry.width;
    // Whole bytes can be or-ed only if source column, target column and width are multiples of 8
    // and the glyph stays within the entry's sides. gx = 16 with cw = 8 and c.x1 = 0 qualifies; gx
    // = 12 goes bit by bit, with each column clipped.
    const bool bitwise = (c.x1 % 8) != 0 || (gx % 8) != 0 || (cw % 8) != 0 || gx < 0 || gx + cw > entryBits;
    for (int row = firstRow; row < lastRow; ++row) {
        const std::uint8_t *s = glyph->data + (c.y1 + row) * glyphStride;
        std::uint8_t *d = target->pixels + (gy + row) * entryStride;
        if (!bitwise) {
            for (int b = 0; b < cw / 8; ++b)
                d[gx / 8 + b] |= s[c.x1 / 8 + b];
            continue;
        }
        for (int column = 0; column < cw; ++column) {
            const int sx = c.x1 + column;
            const int dx = gx + column;
            if (dx < 0 || dx >= entryBits)
                continue;
            // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask 0x80 >>
            // 2 = 0x20. Bits are only ever set, so overlapping glyphs both remain.
            if (s[sx >> 3] & (0x80 >> (sx & 7)))
                d[dx >> 3] |= std::uint8_t(0x80 >> (dx & 7));
        }
    }
}

TextPathData::~TextPathData()
{
    oru_free(segments);
    oru_free(coordinates);
}

namespace {

// Doubles from 64 elements until the need is met, so 150 in an empty buffer makes 256. On failure
// the old buffer and capacity remain valid for the destructor to free. Elements move by memcpy, so
// T has to be trivially copyable.
template <typename T>
bool grow(T *&buffer, unsigned &capacity, unsigned needed)
{
    if (needed <= capacity)
        return true;
    unsigned newCapacity = capacity ? capacity * 2 : 64;
    while (newCapacity < needed)
        newCapacity *= 2;
    auto *bigger = static_cast<T *>(oru_malloc(newCapacity * sizeof(T)));
    if (!bigger)
        return false;
    if (buffer)
        std::memcpy(bigger, buffer, capacity * sizeof(T));
    oru_free(buffer);
    buffer = bigger;
    capacity = newCapacity;
    return true;
}

} // namespace

// The glyph callback for path entries: joins the glyphs' paths into one, moving each by its
// position. Once an allocation fails, later glyphs are ignored, and fillTextCacheEntry then drops
// the entry.
void appendToPath(void *pathData, Point position, const AlphaMap *map, const PathData *path, Rgba32)
{
    if (map)
        PlatformInterface::error(66, 175);
    if (!path)
        return;
    auto *collector = static_cast<TextPathData *>(pathData);
    if (collector->failed)
        return;
    // The extra one is the Separator that closes each glyph's path.
    const unsigned segments = path->segmentCount + 1;
    if (!grow(collector->segments, collector->segmentCapacity, collector->segmentCount + segments)) {
        collector->failed = true;
        return;
    }
    std::memcpy(collector->segments + collector->segmentCount, path->segments, path->segmentCount);
    collector->segments[collector->segmentCount + path->segmentCount] = PathData::Separator;
    collector->segmentCount += segments;

    const float px = position.x;
    const float py = position.y;
    unsigned read = 0;
    for (std::uint32_t i = 0; i < path->segmentCount; ++i) {
        const std::uint8_t type = path->segments[i];
        int points = 0;
        switch (type) {
        case PathData::Move:
        case PathData::Line:
            points = 1;
            break;
        case PathData::Quadratic:
            points = 2;
            break;
        case PathData::Cubic:
            points = 3;
            break;
        case PathData::SmallCounterClockwiseArc:
            PlatformInterface::error(112, 176, type);
        case PathData::SmallClockwiseArc:
            PlatformInterface::error(116, 176, type);
        case PathData::LargeCounterClockwiseArc:
            PlatformInterface::error(120, 176, type);
        case PathData::LargeClockwiseArc:
            PlatformInterface::error(124, 176, type);
        default:
            break;
        }
        // Such a segment takes no coordinates, so read stays in step with the segment list.
        if (points == 0)
            continue;
        if (read + unsigned(points) * 2 > path->coordinateCount)
            break; // a short coordinate array: nothing is read past it
        if (!grow(collector->coordinates, collector->coordinateCapacity,
                  collector->coordinateCount + unsigned(points) * 2)) {
            collector->failed = true;
            return;
        }
        for (int p = 0; p < points; ++p) {
            collector->coordinates[collector->coordinateCount++] = path->coordinates[read++] + px;
            collector->coordinates[collector->coordinateCount++] = path->coordinates[read++] + py;
        }
    }
}

// Returns null when the text is not cached. Up to the allocation a refusal leaves the slot alone,
// unless eviction frees the entry it holds; a failure while storing the path leaves it null,
// because the previous entry has been orphaned by then.
TextCacheEntry *fillTextCacheEntry(TextCacheEntry **slot, const TextLayoutItem &item, const Rect &bounds,
                                   unsigned characterCount, unsigned frame)
{
    const FontEngine *engine = item.engine;
    if (!engine || !textCacheAllocator || bounds.isEmpty())
        return nullptr;
    const bool path = engine->usePathData();
    // Texts of fewer than two characters are cached only as paths.
    if (!path && characterCount < 2)
        return nullptr;

    const Platform::PlatformConfig config = Platform::oruPlatformConfig();
    const FontMargins margins = engine->defaultMargins();
    const unsigned bits = engine->bitsPerPixel();
    const int w = bounds.width();
    const int h = bounds.height();
    // For 1-bit pixels, w = 30 and side margins of 2 need 34 bits, so 5 bytes; a stride alignment
    // of 4 makes that 8 bytes, a row of 64 pixels.
    const unsigned bytesPerLine = roundUp(unsigned(((margins.left + w + margins.right) * int(bits) + 7) >> 3),
                                          unsigned(config.glyphStrideAlignment));
    const unsigned rows = unsigned(margins.top + h + margins.bottom);
    const unsigned entrySize = bytesPerLine * rows + unsigned(sizeof(TextCacheEntry));

    // Evict from the newest; an entry is freed only when older than the age.
    const unsigned budget = unsigned(GraphicsDevice::m_maxTextCacheSize);
    TextCacheEntry *e = TextCacheEntry::textCache;
    for (; e;) {
        if (budget >= textCacheSize + entrySize)
            break;
        // Read before the entry may be freed.
        TextCacheEntry *next = e->next;
        // The unsigned difference stays right when the frame counter wraps: 3 - 0xFFFFFFFE is 5.
        if (frame - e->lastUsed > unsigned(config.textCacheMaxAge))
            TextCacheEntry::free(e);
        e = next;
    }
    // Reaching the end of the list does not mean failure, as the last eviction may have made the
    // room; hence the second comparison. A path entry goes on over budget and is refused only if
    // the pool cannot allocate it.
    if (!e && !path && budget < textCacheSize + entrySize)
        return nullptr;

    const unsigned alignment = config.memoryAlignment > 1 ? unsigned(config.memoryAlignment) : 1;
    // The slack of alignment - 1 bytes leaves room to move the rows up to an aligned address,
    // wherever the block starts.
    const unsigned blockSize = entrySize + alignment - 1;
    void *block = textCacheAllocator->allocate(blockSize, EntryUsage);
    if (!block)
        return nullptr;
    // The block stays acquired while the entry and its rows are written; both exits below release
    // it.
    textCacheAllocator->acquire(block, 0, blockSize);

    auto *entry = new (block) TextCacheEntry{};
    std::uintptr_t rowsAddress = reinterpret_cast<std::uintptr_t>(block) + sizeof(TextCacheEntry);
    if (alignment > 1)
        rowsAddress = (rowsAddress + alignment - 1) / alignment * alignment;
    auto *pixels = reinterpret_cast<std::uint8_t *>(rowsAddress);
    // blendToAlphaMap or-s bits into the rows or adds to them, so they have to start at zero.
    std::memset(pixels, 0, std::size_t(bytesPerLine) * rows);
    resetTextCacheSlot(slot, entry);

    const int widthInPixels = bits == 8 ? int(bytesPerLine) : (bits ? int(bytesPerLine * 8 / bits) : 0);
    entry->map.data = pixels;
    entry->map.width = std::int16_t(widthInPixels);
    entry->map.height = std::int16_t(rows);
    entry->map.bitsPerPixel = std::uint8_t(bits);
    // The right margin takes up the stride padding, so the content stays w pixels wide: 64 - 30 -
    // 2 leaves 32 in the example above.
    const int right = widthInPixels - w - margins.left;
    entry->map.margins = std::uint32_t(margins.left & 0xFF) << 24 | std::uint32_t(margins.top & 0xFF) << 16 |
                         std::uint32_t(right & 0xFF) << 8 | std::uint32_t(margins.bottom & 0xFF);
    entry->owner = slot;
    entry->previous = nullptr;
    entry->path = path;
    entry->lastUsed = frame;
    entry->next = TextCacheEntry::textCache;
    if (TextCacheEntry::textCache)
        TextCacheEntry::textCache->previous = entry;
    TextCacheEntry::textCache = entry;
    updateUsedBytes();

    // Brings the top-left corner of the bounds to the margins: with bounds.x1 = -3 and a left
    // margin of 2, the layout starts at x = 5.
    const Point origin(std::int16_t(margins.left - bounds.x1), std::int16_t(margins.top - bounds.y1));
    if (!path) {
        TextCacheBlendTarget target{&entry->map, pixels, Rect()};
        doTextLayout(item, origin, Rgba32(0xFFFFFFFFu), &blendToAlphaMap, nullptr, nullptr, nullptr, &target);
        // Flushed after the last glyph, so that no later write is left out.
        flushForAsyncRead(pixels, rows * unsigned((widthInPixels * int(bits) + 7) >> 3));
    } else {
        TextPathData collector;
        doTextLayout(item, origin, Rgba32(0xFFFFFFFFu), &appendToPath, nullptr, nullptr, nullptr, &collector);
        TextCacheEntry::PathDataDeleter::cleanup(entry->segmentBuffer);
        TextCacheEntry::PathDataDeleter::cleanup(entry->coordinateBuffer);
        const unsigned segmentBytes = collector.segmentCount;
        const unsigned coordinateBytes = collector.coordinateCount * unsigned(sizeof(float));
        // A failed collection and an empty path both leave a null buffer here, and so end in the
        // branch that drops the entry.
        entry->segmentBuffer = collector.failed || segmentBytes == 0
                                   ? nullptr
                                   : textCacheAllocator->allocate(segmentBytes, PathBufferUsage);
        entry->coordinateBuffer = collector.failed || coordinateBytes == 0
                                      ? nullptr
                                      : textCacheAllocator->allocate(coordinateBytes, PathBufferUsage);
        updateUsedBytes();
        if (!entry->segmentBuffer || !entry->coordinateBuffer) {
            // The entry goes, with whichever buffer was had; the freed block
            // is not released afterwards and the node draws directly.
            textCacheAllocator->release(block, 0, blockSize);
            TextCacheEntry::free(entry);
            return nullptr;
        }
        textCacheAllocator->acquire(entry->segmentBuffer, 0, segmentBytes);
        textCacheAllocator->acquire(entry->coordinateBuffer, 0, coordinateBytes);
        std::memcpy(entry->segmentBuffer, collector.segments, segmentBytes);
        std::memcpy(entry->coordinateBuffer, collector.coordinates, coordinateBytes);
        // The path points into the entry's own buffers, because the collector frees its arrays at
        // the end of this block.
        entry->pathData.segments = static_cast<const std::uint8_t *>(entry->segmentBuffer);
        entry->pathData.segmentCount = collector.segmentCount;
        entry->pathData.coordinates = static_cast<const float *>(entry->coordinateBuffer);
        entry->pathData.coordinateCount = collector.coordinateCount;
        textCacheAllocator->release(entry->segmentBuffer, 0, segmentBytes);
        textCacheAllocator->release(entry->coordinateBuffer, 0, coordinateBytes);
    }
    textCacheAllocator->release(block, 0, blockSize);
    return entry;
}

// Frees orphans past the age limit and never an entry that has an owner. Younger orphans keep the
// flag set, so that a later sweep returns for them.
void sweepTextCache(unsigned frame)
{
    if (!GraphicsDevice::m_textCacheEnabled || !TextCacheEntry::hasEntriesPendingCleanup)
        return;
    const unsigned maxAge = unsigned(Platform::oruPlatformConfig().textCacheMaxAge);
    bool orphansLeft = false;
    for (TextCacheEntry *e = TextCacheEntry::textCache; e;) {
        TextCacheEntry *next = e->next;
        if (!e->owner) {
            if (frame - e->lastUsed > maxAge)
                TextCacheEntry::free(e);
            else
                orphansLeft = true;
        }
        e = next;
    }
    TextCacheEntry::hasEntriesPendingCleanup = orphansLeft;
}

void setUpTextCache(std::int32_t configuredSize)
{
    if (!textCachePoolType)
        return;
    GraphicsDevice::m_textCacheEnabled = true;
    // Rounds up to a multiple of 1024: 5000 becomes 6023 & ~1023 = 5120. Both 0 and -1, which
    // wraps around, come out as 0 and select 0x6000 bytes.
    unsigned s = (unsigned(configuredSize) + 1023u) & ~1023u;
    if (s == 0)
        s = 0x6000;
    GraphicsDevice::m_maxTextCacheSize = int(s);
    // The pool is larger than the budget by 1023 bytes plus 4 for each 1024: for 0x6000 it is
    // 24576 + 1023 + 96 = 25695. Eviction still works against s alone.
    const unsigned poolSize = s + 1023 + (s / 1024) * 4;
    MemoryAllocator *heap = Platform::getPlatformInstance()->memoryAllocator(MemoryAllocator::TextCachePool);
    void *pool = heap ? heap->allocate(poolSize, MemoryAllocator::DefaultUsage) : nullptr;
    if (!pool)
        PlatformInterface::error(408, 174, std::int32_t(poolSize));
    memoryPoolPtr = pool;
    void *place = oru_malloc(textCachePoolType->objectSize);
    if (!place)
        PlatformInterface::error(416, 171, std::int32_t(textCachePoolType->objectSize));
    auto *begin = static_cast<std::uint8_t *>(pool);
    // The second address is the pool's last byte, not the one after it.
    textCacheAllocator = textCachePoolType->construct(place, begin, begin + poolSize - 1);
    TextCacheEntry::textCache = nullptr;
    updateUsedBytes();
}

void releaseTextCache()
{
    if (!textCacheAllocator)
        return;
    // Entries still held by surviving items are left to the pool: their
    // owners' slots are cleared so that nothing reaches into the freed pool.
    for (TextCacheEntry *e = TextCacheEntry::textCache; e; e = e->next) {
        if (e->owner && *e->owner == e)
            *e->owner = nullptr;
        // Path handles are freed one by one; the entries and their path buffers go with the pool's
        // memory.
        if (e->pathHandle)
            e->pathHandle->free();
    }
    TextCacheEntry::textCache = nullptr;
    // The allocator is destructed while its object and the pool still exist; its own block is
    // freed next and the pool last.
    textCachePoolType->destruct(textCacheAllocator);
    oru_free(textCacheAllocator);
    // With this null, later fills and cleanup calls return without touching the pool.
    textCacheAllocator = nullptr;
    TextCacheEntry::hasEntriesPendingCleanup = false;
    if (MemoryAllocator *heap = Platform::getPlatformInstance()->memoryAllocator(MemoryAllocator::TextCachePool))
        heap->free(memoryPoolPtr);
    memoryPoolPtr = nullptr;
    textCacheSize = 0;
    GraphicsDevice::m_textCacheEnabled = false;
}

} // namespace Oru::Private
