/* The font kit's font half: font maps and TrueType fonts, scaling, character
 * mapping, kerning, advances, metrics, glyph maps and outlines, and a glyph
 * cache. The runtime sees only this header; on the host the stand-in
 * library implements it over FreeType. Values in MsFixed are 16.16. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MsFixed;

/* Status codes. */
enum {
    MS_NO_ERR = 0,
    MS_ERR_MALLOC_FAIL = 101,
    MS_ERR_FONT_IN_USE = 401,
    MS_ERR_FONT_NOT_LOADED = 402,
    MS_ERR_SCALE_NOT_SET = 403,
    MS_ERR_MAXP_TABLE = 404,
    MS_ERR_NOT_SUPPORTED = 501,
    MS_ERR_INSUFFICIENT_HEAP_SIZE = 502,
    MS_ERR_CMAP_FAIL = 503,
    MS_ERR_INVALID_ARGUMENT = 504,
    MS_ERR_INVALID_RENDER_MODE = 505,
    MS_ERR_BAD_GLYPH_INDEX = 506,
    MS_ERR_TABLE_NOT_FOUND = 507,
    MS_ERR_INVALID_FONTMAP = 508,
    MS_ERR_INVALID_FONT_UPDATE = 509,
    MS_ERR_CACHE_PUT = 512,
    MS_ERR_GLYPH_ALREADY_IN_CACHE = 513,
    MS_ERR_CONFIG_MISMATCH = 514
};

/* The kit's state object; the caller owns it (all zero before init). */
typedef struct VellumKitState {
    void *impl;
} VellumKitState;

typedef struct VellumKitConfig {
    void *heap;            /* the kit's working memory, or null */
    int32_t heapSize;      /* with a heap: its size; -1 = none */
    void *cache;           /* the glyph cache's block, or null */
    int32_t cacheSize;     /* below 32: no glyph cache; without a block it comes from oru_malloc */
    uint16_t rowAlignment; /* glyph map rows are a multiple of this many bytes (0 or 1: packed) */
} VellumKitConfig;

/* A rendered glyph; the rows follow it in the same allocation (bits). */
typedef struct MsGlyphMap {
    int16_t leftBearing; /* pixels from the pen to the first column */
    int16_t topBearing;  /* pixels from the baseline up to the first row */
    MsFixed advanceX;
    MsFixed advanceY;
    uint16_t width; /* pixels */
    uint16_t rows;
    uint16_t bytesPerRow;
    uint16_t depth; /* bits per pixel: 1 or 8 */
    uint8_t *bits;
} MsGlyphMap;

enum { MS_SEGMENT_MOVE = 0, MS_SEGMENT_LINE = 1, MS_SEGMENT_QUADRATIC = 2, MS_SEGMENT_END = 3 };

/* Points in 16.16 pixels at the current scale, y up. A quadratic segment's
 * control point is x[0], y[0] and its end point x[1], y[1]; the other kinds
 * use x[0], y[0]. */
typedef struct MsOutlineSegment {
    uint8_t kind;
    MsFixed x[2];
    MsFixed y[2];
} MsOutlineSegment;

typedef struct MsGlyphOutline {
    int16_t minX; /* whole pixels, rounded down */
    int16_t minY;
    MsFixed maxX;
    MsFixed maxY;
    MsFixed advanceX;
    MsFixed advanceY;
    uint32_t pointCount;
    uint32_t segmentCount; /* the last one is MS_SEGMENT_END */
    MsOutlineSegment *segments;
} MsGlyphOutline;

/* One glyph-cache entry as a prefill table holds it. */
typedef struct MsCacheKey {
    uint32_t font;
    uint32_t glyph;
    uint32_t pixelSize;
    uint32_t depth;
    uint32_t rowAlignment;
    uint32_t reserved;
} MsCacheKey;

typedef struct MsGlyphRecord {
    int16_t leftBearing;
    int16_t topBearing;
    MsFixed advanceX;
    MsFixed advanceY;
    uint16_t width;
    uint16_t rows;
    uint16_t bytesPerRow;
    uint16_t depth;
} MsGlyphRecord;

int32_t VellumKit_init(VellumKitState *state, const VellumKitConfig *config);
/* Unloads the font and frees what init took; the state is all zero again. */
void VellumKit_exit(VellumKitState *state);
/* A font map ("FTMP" container) or one TrueType font; the data stays the
 * caller's and must outlive the state. Fonts with cubic outlines are refused. */
int32_t Vellumkit_set_font(VellumKitState *state, const void *data, uint32_t size);
int32_t Vellumkit_set_scale(VellumKitState *state, uint32_t pixelsX, uint32_t pixelsY);
/* The scale last set, in pixels. */
int32_t VellumKit_get_scale(VellumKitState *state, uint32_t *pixelsX, uint32_t *pixelsY);
/* Null: selection independent of language. */
int32_t VellumKit_set_language(VellumKitState *state, const char *language);
/* By exact name; a font map only. */
int32_t VellumKit_set_font_class(VellumKitState *state, const char *name);
int32_t VellumKit_set_component_font(VellumKitState *state, uint32_t component);
/* In a font map the first component of the class that has ch, which becomes
 * selected; a character in none gives glyph 0 of the first. */
int32_t VellumKit_map_char(VellumKitState *state, uint32_t ch, uint16_t *glyph, uint16_t *component);
/* Of the selected component font, in font units. */
int32_t VellumKit_get_kerning(VellumKitState *state, uint16_t left, uint16_t right, int32_t *kerning);
int32_t VellumKit_get_units_per_em(VellumKitState *state, uint16_t *unitsPerEm);
int32_t VellumKit_get_advance(VellumKitState *state, uint16_t glyph, int monochrome, MsFixed *x, MsFixed *y);
/* Descent is positive below the baseline. */
int32_t VellumKit_get_font_metrics(VellumKitState *state, MsFixed *ascent, MsFixed *descent, MsFixed *leading);
/* depth 1 or 8. The map is freed with VellumKit_free_glyph. */
int32_t VellumKit_get_graymap(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphMap **map);
/* depth 1 hints for monochrome, 8 for gray. Freed with VellumKit_free. */
int32_t VellumKit_get_outline(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphOutline **outline);
void VellumKit_free(VellumKitState *state, void *outline);
void VellumKit_free_glyph(VellumKitState *state, MsGlyphMap *map);
/* The glyph cache, keyed by component, glyph, scale, depth and row alignment
 * of the current selection. get: null when absent. */
int32_t VellumKit_get_cacheEntry(VellumKitState *state, uint16_t glyph, uint16_t depth, MsGlyphMap **map);
int32_t VellumKit_put_cacheEntry(VellumKitState *state, uint16_t glyph, const MsGlyphMap *map);
int32_t VellumKit_add_cacheEntry(VellumKitState *state, const MsCacheKey *key, const MsGlyphRecord *record,
                                 const uint8_t *rows);
/* What the loaded font holds. */
int VellumKit_is_fontmap(const VellumKitState *state);
uint32_t VellumKit_get_font_count(const VellumKitState *state);
uint32_t VellumKit_get_class_count(const VellumKitState *state);
const char *VellumKit_get_class_name(const VellumKitState *state, uint32_t index);
uint32_t VellumKit_get_language_count(const VellumKitState *state);
const char *VellumKit_get_language_name(const VellumKitState *state, uint32_t index);
/* The selected component's font data (for its table directory), or null. */
const uint8_t *VellumKit_get_font_data(const VellumKitState *state, uint32_t *size);

/* Test equipment: the next call of the operation named (as above, e.g.
 * "VellumKit_init") fails with code; each call queues one more failure. */
void VellumKit_fail_next(const char *operation, int32_t code);

#ifdef __cplusplus
}
#endif
