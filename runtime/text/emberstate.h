// The font kit's configuration as the UI build tools generate it, and its
// one state object, shared by every kit font engine of the image.
#pragma once

#include <cstdint>

#include "standins/fontkit/vellumkit.h"

namespace Oru::Private {

// Rows of the kit's glyph maps are aligned to this many bytes; read from the
// platform configuration at initialisation.
extern std::uint16_t glyphStride;

// Pre-rendered glyph-cache entries, generated: each a key, a record and a
// rows offset. The first inlineCount entries carry their rows right after
// them (padded to 4 bytes); the others find them at the offset into
// oru_static_text_data.
struct EmberPrefillEntry {
    MsCacheKey key;
    MsGlyphRecord record;
    std::uint32_t rowsOffset;
};

struct EmberPrefill {
    std::uint32_t count;
    std::uint32_t inlineCount;
    const std::uint8_t *entries;
};

// The static-text pixel block the prefill offsets point into.
extern const std::uint8_t *oru_static_text_data;

struct EmberState {
    const void *fontData;
    std::uint32_t fontDataSize;
    std::int32_t allocationType; // -1: used where it lies
    std::int32_t heapSize;       // -1: no fixed heap block
    void *heapBlock;
    std::uint8_t allocateHeap;
    std::int32_t cacheSize; // below 32: no glyph cache
    std::uint8_t allocateCache;
    std::uint8_t outlineMode; // glyphs are delivered as paths
    void *cacheBlock;
    const EmberPrefill *prefill;
    VellumKitState *kitState;
    std::uint8_t initialised;
    std::uint8_t *segments;
    std::uint16_t segmentCapacity;
    float *coordinates;
    std::uint16_t coordinateCapacity;

    // Brackets every kit access: the heap and cache blocks are acquired for
    // the CPU while the kit works on them.
    class MemoryLocker
    {
    public:
        explicit MemoryLocker(EmberState *state);
        ~MemoryLocker();
        MemoryLocker(const MemoryLocker &) = delete;
        MemoryLocker &operator=(const MemoryLocker &) = delete;

    private:
        EmberState *m_state;
    };

    // Initialises on the first call; null when that initialisation failed.
    VellumKitState *state();
    // Fatal when the initialisation of this call failed.
    bool isFontmap();
    void acquireMemory();
    void releaseMemory();
    // The image's static destruction: unloads the font and frees the blocks
    // the initialisation allocated. A later operation initialises again.
    void shutdown();

    static const char *errorString(std::int32_t code);
    static void printError(const char *name, std::int32_t code);
};

// The image's kit state and its default engine, installed by the generated
// font data (null in images without it).
class FontEngine;
extern EmberState *oruEmberState;
extern const FontEngine *oruDefaultFontEngine;

} // namespace Oru::Private
