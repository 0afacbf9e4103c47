/* The font kit's Unicode character properties: bidirectional classes and
 * grapheme, word and line-break boundaries written as flags into the
 * caller's character slots. The runtime sees only this header; on the host
 * the stand-in library implements it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags the boundary marking writes into a slot (about the gap after it). */
enum {
    MS_SLOT_GRAPHEME_BOUNDARY = 0x02,
    MS_SLOT_WORD_BOUNDARY = 0x04,
    MS_SLOT_BREAK_OPPORTUNITY = 0x20,
    MS_SLOT_MANDATORY_BREAK = 0x40
};

/* Status codes. */
enum {
    MS_UNICODE_OK = 0,
    MS_UNICODE_ERR_MALLOC_FAIL = 101,
    MS_UNICODE_ERR_NOT_SUPPORTED = 501,
    MS_UNICODE_ERR_INVALID_ARGUMENT = 504
};

/* count slots of stride bytes from base; each holds its character as a
 * 32-bit code point at characterOffset and its 16-bit flags at flagsOffset. */
typedef struct MsUnicodeSlots {
    void *base;
    int32_t count;
    int32_t stride;
    int32_t characterOffset;
    int32_t flagsOffset;
} MsUnicodeSlots;

/* The bidirectional class of ch: 0 L, 1 R, 2 EN, 3 ES, 4 ET, 5 AN, 6 CS,
 * 7 B, 8 S, 9 WS, 10 ON, 11 LRE, 12 LRO, 13 AL, 14 RLE, 15 RLO, 16 PDF,
 * 17 NSM, 18 BN, 19 FSI, 20 LRI, 21 RLI, 22 PDI. */
int32_t MsUnicode_bidiClass(uint32_t ch);

/* Test equipment: MsUnicode_bidiClass(ch) gives bidiClass (any value)
 * until set back with -1. */
void MsUnicode_override_class(uint32_t ch, int32_t bidiClass);

/* Clears the four boundary flags of every slot, then sets them: a grapheme
 * boundary, a word boundary, a line-break opportunity and a mandatory break
 * after the slot's character. A carriage return on its own is an ordinary
 * character here (no mandatory break after it). Returns a status code. */
int32_t MsUnicode_markBoundaries(const MsUnicodeSlots *slots);

#ifdef __cplusplus
}
#endif
