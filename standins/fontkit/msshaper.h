/* The font kit's shaper half: a memory manager inside one caller's block,
 * the shaper with its options and bidirectional accessors, the shaper font
 * that reads the font only through the caller's callback table, and the
 * text buffer of character slots the shaping steps work on. The runtime
 * sees only this header; on the host the stand-in library implements it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the shaper half and of the font callbacks. */
enum {
    MS_SHAPER_OK = 0,
    MS_SHAPER_ERR = 1,
    MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR = 2,
    MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE = 3,
    MS_SHAPER_ERR_OUT_OF_MEMORY = 4,
    MS_SHAPER_ERR_MALLOC_FAIL = 201,
    MS_SHAPER_ERR_FM_MAPCHAR_FAILED = 301,
    MS_SHAPER_ERR_FM_INVALID_CHARID = 302,
    MS_SHAPER_ERR_FM_SETCOMPONENT_FAILED = 303,
    MS_SHAPER_ERR_AAT_OUT_OF_BOUNDS = 400,
    MS_SHAPER_ERR_AAT_CORRUPT_FONT = 401,
    MS_SHAPER_ERR_AAT_INVALID_LOOKUP_FORMAT = 402,
    MS_SHAPER_ERR_MORX_COMPONENT_STACK_OVERFLOW = 450,
    MS_SHAPER_ERR_MORX_LIGATURE_NOT_DEFINED = 451,
    MS_SHAPER_ERR_MORX_INVALID_CHAINS = 452,
    MS_SHAPER_ERR_MORX_UNSUPPORTED_VERSION = 453,
    MS_SHAPER_ERR_MORX_INVALID_REARRANGEMENT_VERB = 454,
    MS_SHAPER_ERR_KERX_FORMAT4_INVALID_ACTION_TYPE = 475,
    MS_SHAPER_ERR_KERX_FORMAT4_INVALID_CONTROL_POINT = 476,
    MS_SHAPER_ERR_KERX_FORMAT4_ANKR_TABLE_NOT_DEFINED = 477,
    MS_SHAPER_ERR_KERX_UNSUPPORTED_FORMAT = 478,
    MS_SHAPER_ERR_KERX_UNSUPPORTED_VERSION = 479,
    MS_SHAPER_ERR_ANKR_INVALID_ANCHOR_POINT = 500
};

/* Slot flags besides the boundary flags of msunicode.h (0x02 grapheme,
 * 0x04 word, 0x20 break opportunity, 0x40 mandatory break). */
enum { MS_SLOT_REVERSED = 0x200, MS_SLOT_ATTACHED_MARK = 0x8000 };

/* No glyph for the slot. */
enum { MS_SHAPER_NO_GLYPH = 0xFFFE };

/* One character slot; after shaping one glyph. Offsets and the advance
 * adjustment are whole pixels, y up. attachment: slots from this one to
 * the glyph the mark sits on (0 = none). */
typedef struct MsShaperSlot {
    uint32_t character;
    uint16_t glyph;
    uint16_t flags;
    int16_t xOffset;
    int16_t yOffset;
    int16_t advanceAdjustment;
    uint16_t componentFont;
    int8_t attachment;
    uint8_t bidiClass;
    uint8_t level;
    uint8_t reserved;
} MsShaperSlot;

typedef struct MsMemMgr MsMemMgr;
typedef struct MsShaper MsShaper;
typedef struct MsShaperFont MsShaperFont;
typedef struct MsShaperText MsShaperText;

/* The manager keeps its own record at the start of block; null when the
 * block cannot hold it. Everything the shaper objects need comes from it. */
MsMemMgr *MsMemMgr_new(void *block, uint32_t size);
/* 8-aligned; null when the block has no room. */
void *MsMemMgr_malloc(MsMemMgr *manager, uint32_t size);
void MsMemMgr_free(MsMemMgr *manager, void *memory);
void MsMemMgr_delete(MsMemMgr *manager);

/* How the bidirectional steps reach the caller's slots. The level stack
 * serves the explicit embedding pass of kits that resolve levels
 * themselves. */
typedef struct MsBidiAccessors {
    void *context;
    uint32_t (*getChar)(void *context, int32_t slot);
    uint8_t (*getLevel)(void *context, int32_t slot);
    void (*setLevel)(void *context, int32_t slot, uint8_t level);
    uint8_t (*getClass)(void *context, int32_t slot);
    void (*setClass)(void *context, int32_t slot, uint8_t bidiClass);
    /* The directional override of the slot: 0 none. */
    uint8_t (*getOverride)(void *context, int32_t slot);
    void (*swap)(void *context, int32_t a, int32_t b);
    /* Replaces the slot's character by its mirror. */
    void (*mirror)(void *context, int32_t slot, uint32_t mirrored);
    /* 0 = done, else the stack is full or empty. */
    int32_t (*pushLevel)(void *context, uint8_t level);
    int32_t (*popLevel)(void *context, uint8_t *level);
} MsBidiAccessors;

typedef struct MsShaperOptions {
    uint8_t bidi;          /* bidirectional levels, mirroring and reordering */
    uint8_t substitutions; /* glyph substitutions from the font's tables */
    uint8_t positioning;   /* kerning and mark positions from the font's tables */
} MsShaperOptions;

/* accessors is copied. */
MsShaper *MsShaper_new(MsMemMgr *manager, const MsBidiAccessors *accessors);
void MsShaper_delete(MsShaper *shaper);
void MsShaper_setOptions(MsShaper *shaper, const MsShaperOptions *options);
void MsShaper_getOptions(const MsShaper *shaper, MsShaperOptions *options);

/* The font callbacks; status codes as above. */
typedef struct MsShaperFontFuncs {
    /* glyph starts as 0 and component as -1. */
    int32_t (*mapChar)(void *context, int32_t ch, uint16_t *glyph, int16_t *component);
    int32_t (*getBoolMetric)(void *context, int32_t metric);
    /* The table of the current component font, or null; length may be null. */
    const void *(*getTable)(void *context, uint32_t tag, uint32_t *length);
    void (*releaseTable)(void *context, const void *table);
    void (*designUnits2Pixels)(void *context, int32_t x, int32_t y, int32_t *xPixels, int32_t *yPixels);
    int32_t (*getOutlinePoint)(void *context, uint16_t glyph, uint16_t point, int32_t *x, int32_t *y);
    int32_t (*setComponentFont)(void *context, int32_t component);
} MsShaperFontFuncs;

/* funcs is kept, not copied. Reference counted, starting at 1. */
MsShaperFont *MsShaperFont_new(MsMemMgr *manager, const MsShaperFontFuncs *funcs);
void MsShaperFont_reference(MsShaperFont *font);
void MsShaperFont_release(MsShaperFont *font);
void MsShaperFont_setContext(MsShaperFont *font, void *context);
/* Each slot's glyph and component font through mapChar. */
int32_t MsShaperFont_mapChars(MsShaperFont *font, MsShaperText *text);

MsShaperText *MsShaperText_new(MsMemMgr *manager);
void MsShaperText_delete(MsShaperText *text);
/* capacity slots from the text's manager, all zero. */
int32_t MsShaperText_init(MsShaperText *text, uint32_t capacity);
MsShaperSlot *MsShaperText_slots(MsShaperText *text);
uint32_t MsShaperText_capacity(const MsShaperText *text);
uint32_t MsShaperText_count(const MsShaperText *text);
/* Above the capacity: out of range. */
int32_t MsShaperText_setCount(MsShaperText *text, uint32_t count);

enum { MS_DIRECTION_LTR = 0, MS_DIRECTION_RTL = 1, MS_DIRECTION_FROM_TEXT = 2 };

/* The resolved classes and levels of slots 0 to count - 1 through the
 * shaper's accessors; paragraphLevel receives the paragraph's level. */
int32_t MsShaper_bidiSetLevels(MsShaper *shaper, int32_t count, int32_t direction, uint8_t *paragraphLevel);
/* Characters at odd levels, other than explicit codes, become their
 * mirrors. */
int32_t MsShaper_bidiMirrorChars(MsShaper *shaper, int32_t count);
/* Rules L1 and L2 over the line of slots first to last (inclusive). */
int32_t MsShaper_bidiReorder(MsShaper *shaper, int32_t first, int32_t last, uint8_t paragraphLevel);
/* Grapheme, word and line-break boundaries of the text's slots. */
int32_t MsShaper_markBoundaries(MsShaper *shaper, MsShaperText *text);
/* Glyph substitution and positioning per script, level and component-font
 * run; the slots become glyphs (their count may change). */
int32_t MsShaper_shape(MsShaper *shaper, MsShaperFont *font, MsShaperText *text);

/* The character-property table: bit value 8 marks characters that need
 * shaping (combining marks, complex and right-to-left scripts). */
enum { MS_PROPERTY_NEEDS_SHAPING = 8 };
uint8_t MsShaper_charProperties(uint32_t ch);
/* The kit's general categories: 0 unassigned, 1 Lu, 2 Ll, 3 Lt, 4 Lm,
 * 5 Lo, 6 Mn, 7 Mc, 8 Me, 9 Nd, 10 Nl, 11 No, 12 Pc, 13 Pd, 14 Ps, 15 Pe,
 * 16 Pi, 17 Pf, 18 Po, 19 Sm, 20 Sc, 21 Sk, 22 So, 23 Zs, 24 Co, 25 Cs,
 * 26 Cf (invisible format), 27 Cc (control), 28 Zl and Zp (separators). */
uint8_t MsShaper_generalCategory(uint32_t ch);

/* Test equipment: the next call of the operation named (e.g.
 * "MsShaper_new", "MsShaper_shape") fails; each call queues one failure.
 * Constructors then give null, the others the code. */
void MsShaper_fail_next(const char *operation, int32_t code);
/* Test equipment: how often the operation named has been called. */
uint32_t MsShaper_calls(const char *operation);

#ifdef __cplusplus
}
#endif
