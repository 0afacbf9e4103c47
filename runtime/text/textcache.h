// Pre-rendered texts: the whole rendering of a text item as one alpha map or
// one path, in entries of a fixed pool, evicted by the frame in which they
// were last drawn. A text node holds at most one entry; the item orphans it
// when its text or layout changes and a later fill or sweep frees it.
#pragma once

#include <cstdint>

#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/raster/alphamap.h"
#include "runtime/text/textlayout.h"

namespace Oru::Private {

class TextCacheEntry
{
public:
    AlphaMap map;
    TextCacheEntry *next;     // the next older entry
    TextCacheEntry *previous; // the next newer entry
    PlatformInterface::DrawingEngine::Path *pathHandle;
    PlatformInterface::PathData pathData;
    std::uint8_t path;
    void *segmentBuffer;
    void *coordinateBuffer;
    std::uint32_t lastUsed;
    // The node's slot that holds this entry; null while orphaned.
    TextCacheEntry **owner;

    struct TextCacheCleanup {
        // Orphans the entry: it is freed later by a fill or the sweep.
        static void cleanup(TextCacheEntry *entry);
    };
    struct PathDataDeleter {
        static void cleanup(void *block);
    };

    static void free(TextCacheEntry *entry);

    static TextCacheEntry *textCache; // the newest entry
    static bool hasEntriesPendingCleanup;
};

// The pool and its bookkeeping.
extern PlatformInterface::MemoryAllocator *textCacheAllocator;
extern void *memoryPoolPtr;
extern unsigned textCacheSize; // bytes in use, as the pool counts them

// A node's slot: the held entry is replaced, the old one goes to clean-up.
void resetTextCacheSlot(TextCacheEntry **slot, TextCacheEntry *entry = nullptr);

// Fills the slot with a new entry of the item's text laid out within
// bounds (the item's measured bounds) at frame; null when the text is to be
// drawn directly (not worth an entry, over budget, pool full, path buffers
// refused).
TextCacheEntry *fillTextCacheEntry(TextCacheEntry **slot, const TextLayoutItem &item,
                                   const PlatformInterface::Rect &bounds, unsigned characterCount, unsigned frame);

// End of a repaint: frees orphans older than the configured age.
void sweepTextCache(unsigned frame);

// The pool's set-up and release, for the application to call.
void setUpTextCache(std::int32_t configuredSize);
void releaseTextCache();

// The fill callbacks.
struct TextCacheBlendTarget {
    AlphaMap *map;
    std::uint8_t *pixels; // writable rows of map
    PlatformInterface::Rect written;
};
void blendToAlphaMap(void *blendTarget, PlatformInterface::Point position, const AlphaMap *map,
                     const PlatformInterface::PathData *path, PlatformInterface::Rgba32 colour);

// Collects the outlines of a path entry; grows through oru_malloc.
struct TextPathData {
    std::uint8_t *segments = nullptr;
    unsigned segmentCount = 0;
    unsigned segmentCapacity = 0;
    float *coordinates = nullptr;
    unsigned coordinateCount = 0;
    unsigned coordinateCapacity = 0;
    bool failed = false; // the heap refused to grow it

    TextPathData() = default;
    TextPathData(const TextPathData &) = delete;
    TextPathData &operator=(const TextPathData &) = delete;
    ~TextPathData();
};
void appendToPath(void *pathData, PlatformInterface::Point position, const AlphaMap *map,
                  const PlatformInterface::PathData *path, PlatformInterface::Rgba32 colour);

} // namespace Oru::Private
