/*
 * Starts the font kit on demand and manages the memory it works in. The first call of state()
 * allocates the heap and cache blocks, initialises the kit, sets the font and adds the prefilled
 * cache entries; later calls skip all of that. Blocks come from the platform's allocators where
 * there are any, otherwise from oru_malloc, and shutdown() returns them by the same choice. While
 * state() sets up the kit, a MemoryLocker holds the blocks acquired.
 */
#include "runtime/text/emberstate.h"

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/runtimeallocation.h"

namespace Oru::Private {

using PlatformInterface::MemoryAllocator;

// Stays 0 until EmberState::state() copies it from the platform configuration.
std::uint16_t glyphStride = 0;
const std::uint8_t *oru_static_text_data = nullptr;
EmberState *oruEmberState = nullptr;
const FontEngine *oruDefaultFontEngine = nullptr;

namespace {

// Null when there is no platform or it has no allocator of this type; callers then use the
// oru_malloc family or skip the call.
MemoryAllocator *allocatorFor(MemoryAllocator::AllocationType type)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    return platform ? platform->memoryAllocator(type) : nullptr;
}

// A size of 0 or less yields null without asking any allocator.
void *allocateBlock(std::int32_t size, MemoryAllocator *allocator)
{
    if (size <= 0)
        return nullptr;
    if (allocator)
        return allocator->allocate(unsigned(size), MemoryAllocator::DefaultUsage);
    return oru_malloc(std::size_t(size));
}

} // namespace

// Ties acquire and release to a scope, so the early error returns in state() release the blocks as
// well.
EmberState::MemoryLocker::MemoryLocker(EmberState *state) : m_state(state)
{
    m_state->acquireMemory();
}

EmberState::MemoryLocker::~MemoryLocker()
{
    m_state->releaseMemory();
}

// Each block is acquired over its full size, from the allocator type it is allocated with. Where
// the platform has no such allocator there is nothing to call.
void EmberState::acquireMemory()
{
    if (heapBlock)
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer2))
            a->acquire(heapBlock, 0, unsigned(heapSize));
    if (cacheBlock)
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer))
            a->acquire(cacheBlock, 0, unsigned(cacheSize));
}

void EmberState::releaseMemory()
{
    if (heapBlock)
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer2))
            a->release(heapBlock, 0, unsigned(heapSize));
    if (cacheBlock)
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer))
            a->release(cacheBlock, 0, unsigned(cacheSize));
}

VellumKitState *EmberState::state()
{
    if (initialised)
        return kitState;
    initialised = 1;
    // Has to be read before the kit configuration below, which passes it on.
    glyphStride = static_cast<std::uint16_t>(Platform::oruPlatformConfig().glyphStrideAlignment);
    // A heapSize of -1 means that no heap block is wanted, and a cacheSize of 0 or 1 allocates no
    // cache block.
    if (allocateHeap && heapSize != -1)
        heapBlock = allocateBlock(heapSize, allocatorFor(MemoryAllocator::FontEngineBuffer2));
    if (allocateCache && cacheSize > 1)
        cacheBlock = allocateBlock(cacheSize, allocatorFor(MemoryAllocator::FontEngineBuffer));
    // With -1 the font data is used where it lies. Otherwise the call receives the address of the
    // fontData pointer, so it must run before Vellumkit_set_font reads that pointer.
    if (allocationType != -1) {
        PlatformInterface::initializeRuntimeAllocation(
            {const_cast<void **>(&fontData), fontDataSize, static_cast<std::uint8_t>(allocationType)});
    }
    MemoryLocker lock(this);
    // Without a heap block the kit is told -1, whatever heapSize says, so it never gets a size
    // with no memory behind it.
    const VellumKitConfig config{heapBlock, heapBlock ? heapSize : -1, cacheBlock, cacheSize, glyphStride};
    std::int32_t code = VellumKit_init(kitState, &config);
    if (code != MS_NO_ERR) {
        printError("VellumKit_init", code);
        return nullptr;
    }
    code = Vellumkit_set_font(kitState, fontData, fontDataSize);
    if (code != MS_NO_ERR) {
        printError("Vellumkit_set_font", code);
        return nullptr;
    }
    if (prefill) {
        // The entries lie one after another in a byte stream, some followed by their glyph rows,
        // so the position of one is known only after walking those before it.
        const std::uint8_t *at = prefill->entries;
        for (std::uint32_t i = 0; i < prefill->count; ++i) {
            EmberPrefillEntry entry;
            // Copied out instead of cast, so the stream need not be aligned for the entry type.
            __builtin_memcpy(&entry, at, sizeof entry);
            at += sizeof entry;
            const std::uint32_t rowsBytes = std::uint32_t(entry.record.bytesPerRow) * entry.record.rows;
            const std::uint8_t *rows;
            // The first inlineCount entries carry their rows directly behind them, padded to a
            // multiple of 4: 7 rows of 10 bytes take 70 bytes, and the next entry starts after 72.
            // Later entries find their rows by offset in oru_static_text_data.
            if (i < prefill->inlineCount) {
                rows = at;
                at += (rowsBytes + 3) & ~3u;
            } else {
                rows = oru_static_text_data ? oru_static_text_data + entry.rowsOffset : nullptr;
            }
            code = VellumKit_add_cacheEntry(kitState, &entry.key, &entry.record, rows);
            if (code != MS_NO_ERR) {
                printError("VellumKit_add_cacheEntry", code);
                return nullptr;
            }
        }
    }
    return kitState;
}

void EmberState::shutdown()
{
    if (!initialised)
        return;
    // The kit must exit before its blocks are freed, as it was set up to work in them.
    VellumKit_exit(kitState);
    // Only blocks allocated by state() are freed; one supplied from outside stays with its owner.
    // The allocator is looked up again here, so the platform must still report the one that made
    // the block.
    if (allocateHeap && heapBlock) {
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer2))
            a->free(heapBlock);
        else
            oru_free(heapBlock);
        heapBlock = nullptr;
    }
    if (allocateCache && cacheBlock) {
        if (MemoryAllocator *a = allocatorFor(MemoryAllocator::FontEngineBuffer))
            a->free(cacheBlock);
        else
            oru_free(cacheBlock);
        cacheBlock = nullptr;
    }
    // Lets the next state() call run the whole set-up again.
    initialised = 0;
}

// May trigger the entire set-up, since it goes through state(). A null kit state is fatal here.
bool EmberState::isFontmap()
{
    VellumKitState *s = state();
    if (!s)
        PlatformInterface::error(496, 55);
    return VellumKit_is_fontmap(s) != 0;
}

// Returns string literals, which the caller must not free. Codes without a name share the text at
// the end.
const char *EmberState::errorString(std::int32_t code)
{
    switch (code) {
    case 0:
        return "NO_ERR";
    case 101:
        return "ERR_MALLOC_FAIL";
    case 102:
        return "ERR_BLOCK_GRANULARITY";
    case 103:
        return "ERR_BLOCK_SIZE";
    case 104:
        return "ERR_BLOCK_BEFORE_FIRST";
    case 105:
        return "ERR_BLOCK_AFTER_LAST";
    case 106:
        return "ERR_BLOCK_DAMAGED";
    case 107:
        return "ERR_BLOCK_IS_FREE";
    case 201:
        return "ERR_FILE_CREATE";
    case 202:
        return "ERR_FILE_OPEN";
    case 203:
        return "ERR_FILE_CLOSE";
    case 204:
        return "ERR_FILE_SEEK";
    case 205:
        return "ERR_FILE_TELL";
    case 206:
        return "ERR_FILE_READ";
    case 207:
        return "ERR_FILE_WRITE";
    case 401:
        return "ERR_FONT_IN_USE";
    case 402:
        return "ERR_FONT_NOT_LOADED";
    case 403:
        return "ERR_SCALE_NOT_SET";
    case 404:
        return "ERR_MAXP_TABLE";
    case 501:
        return "ERR_NOT_SUPPORTED";
    case 502:
        return "ERR_INSUFFICIENT_HEAP_SIZE";
    case 503:
        return "ERR_CMAP_FAIL";
    case 504:
        return "ERR_INVALID_ARGUMENT";
    case 505:
        return "ERR_INVALID_RENDER_MODE";
    case 506:
        return "ERR_BAD_GLYPH_INDEX";
    case 507:
        return "ERR_TABLE_NOT_FOUND";
    case 508:
        return "ERR_INVALID_FONTMAP";
    case 509:
        return "ERR_INVALID_FONT_UPDATE";
    case 510:
        return "ERR_CMAP_CACHE";
    case 511:
        return "ERR_ADVANCE_CACHE";
    case 512:
        return "ERR_CACHE_PUT";
    case 513:
        return "ERR_GLYPH_ALREADY_IN_CACHE";
    case 514:
        return "ERR_CONFIG_MISMATCH";
    default:
        return "unknown error code";
    }
}

// Only logs; the caller decides how to go on, and state() returns null after it.
void EmberState::printError(const char *name, std::int32_t code)
{
    PlatformInterface::log("%s error: %s\n", name, errorString(code));
}

} // namespace Oru::Private
