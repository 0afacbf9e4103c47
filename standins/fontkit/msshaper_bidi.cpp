// The shaper's bidirectional steps over the caller's slots through its
// accessors: levels resolved by ICU's bidi engine, mirrors from ICU's
// character data, and per line rule L1 (here) and ICU's visual reordering
// (rule L2) applied with slot swaps.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <vector>

#include "standins/fontkit/msshaper_internal.h"
#include "standins/fontkit/msunicode.h"

namespace {

// The numbers are those MsUnicode_bidiClass gives. MsShaper_bidiSetLevels stores them through
// setClass, and the mirror and reorder steps compare what getClass returns with them, so they must
// stay in step.
enum BidiClass : std::uint8_t {
    B = 7,
    S = 8,
    WS = 9,
    LRE = 11,
    LRO = 12,
    RLE = 14,
    RLO = 15,
    PDF = 16,
    BN = 18,
    FSI = 19,
    LRI = 20,
    RLI = 21,
    PDI = 22
};

bool isEmbeddingOrOverride(std::uint8_t c)
{
    return c == LRE || c == LRO || c == RLE || c == RLO || c == PDF;
}

// Whitespace for rule L1: blanks and isolate codes.
bool isWhitespace(std::uint8_t c)
{
    return c == WS || c == FSI || c == LRI || c == RLI || c == PDI;
}

// Passed over while looking for whitespace.
bool isSkipped(std::uint8_t c)
{
    return isEmbeddingOrOverride(c) || c == BN;
}

} // namespace

extern "C" {

// ICU resolves levels over UTF-16, while the caller has one slot per character. The text is
// therefore encoded first, and firstUnit remembers where each slot's character begins so that its
// level can be fetched again. With several paragraphs in the slots, paragraphLevel receives the
// first one's level.
int32_t MsShaper_bidiSetLevels(MsShaper *shaper, int32_t count, int32_t direction, uint8_t *paragraphLevel)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaper_bidiSetLevels"))
        return code;
    if (!shaper || !paragraphLevel)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    if (count < 0 || direction < MS_DIRECTION_LTR || direction > MS_DIRECTION_FROM_TEXT)
        return MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE;
    const MsBidiAccessors &a = shaper->accessors;
    std::vector<UChar> text;
    std::vector<std::int32_t> firstUnit;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t ch = a.getChar(a.context, i);
        // The class is taken from the slot's own character, before the replacement below.
        a.setClass(a.context, i, static_cast<std::uint8_t>(MsUnicode_bidiClass(ch)));
        // A surrogate in a slot could pair with its neighbour and be read as one character, and a
        // value above 0x10FFFF has no UTF-16 form. U+FFFD stands in for both in ICU's text; the
        // slot's character is left as it is.
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            ch = 0xFFFD;
        firstUnit.push_back(static_cast<std::int32_t>(text.size()));
        if (ch >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then
            // 0xDC00 | 0x200 = 0xDE00.
            text.push_back(static_cast<UChar>(0xD7C0 + (ch >> 10)));
            text.push_back(static_cast<UChar>(0xDC00 | (ch & 0x3FF)));
        } else {
            text.push_back(static_cast<UChar>(ch));
        }
    }
    // UBIDI_DEFAULT_LTR lets the first strong character decide, with level 0 when there is none.
    const UBiDiLevel requested = direction == MS_DIRECTION_LTR   ? 0
                                 : direction == MS_DIRECTION_RTL ? 1
                                                                 : UBIDI_DEFAULT_LTR;
    if (text.empty()) {
        *paragraphLevel = direction == MS_DIRECTION_RTL ? 1 : 0;
        return MS_SHAPER_OK;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_openSized(static_cast<std::int32_t>(text.size()), 0, &status);
    if (U_FAILURE(status))
        return MS_SHAPER_ERR_OUT_OF_MEMORY;
    ubidi_setPara(bidi, text.data(), static_cast<std::int32_t>(text.size()), requested, nullptr, &status);
    // The levels array belongs to the bidi object, so it has to be read before ubidi_close.
    const UBiDiLevel *levels = U_SUCCESS(status) ? ubidi_getLevels(bidi, &status) : nullptr;
    if (U_FAILURE(status) || !levels) {
        ubidi_close(bidi);
        return MS_SHAPER_ERR;
    }
    for (std::int32_t i = 0; i < count; ++i)
        a.setLevel(a.context, i, levels[firstUnit[std::size_t(i)]]);
    *paragraphLevel = ubidi_getParaLevel(bidi);
    ubidi_close(bidi);
    return MS_SHAPER_OK;
}

// Needs the levels and classes from MsShaper_bidiSetLevels. An opening parenthesis at level 1
// becomes a closing one; at level 0 or 2 it stays.
int32_t MsShaper_bidiMirrorChars(MsShaper *shaper, int32_t count)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaper_bidiMirrorChars"))
        return code;
    if (!shaper)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    const MsBidiAccessors &a = shaper->accessors;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!(a.getLevel(a.context, i) & 1) || isEmbeddingOrOverride(a.getClass(a.context, i)))
            continue;
        const std::uint32_t ch = a.getChar(a.context, i);
        if (ch > 0x10FFFF || !u_isMirrored(static_cast<UChar32>(ch)))
            continue;
        // Some mirrored characters, such as the integral sign U+222B, have no counterpart; ICU
        // returns the character itself and the slot is left alone.
        const auto mirrored = static_cast<std::uint32_t>(u_charMirror(static_cast<UChar32>(ch)));
        if (mirrored != ch)
            a.mirror(a.context, i, mirrored);
    }
    return MS_SHAPER_OK;
}

// Takes one line at a time, since L1 depends on where the line ends. It moves the slots themselves
// from logical to visual order, so a second call would start from slots already moved.
int32_t MsShaper_bidiReorder(MsShaper *shaper, int32_t first, int32_t last, uint8_t paragraphLevel)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaper_bidiReorder"))
        return code;
    if (!shaper)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    if (first < 0 || last < first)
        return MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE;
    const MsBidiAccessors &a = shaper->accessors;
    auto cls = [&a](std::int32_t i) { return a.getClass(a.context, i); };
    auto reset = [&a, paragraphLevel](std::int32_t i) { a.setLevel(a.context, i, paragraphLevel); };

    // L1: separators, the whitespace before them and the line's trailing
    // whitespace return to the paragraph level.
    auto resetWhitespaceBefore = [&](std::int32_t end) {
        // Embedding codes and boundary neutrals are stepped over with their level unchanged. For
        // the classes L, WS, PDF, WS the walk resets slot 3, passes slot 2, resets slot 1 and
        // stops at slot 0.
        for (std::int32_t j = end; j >= first; --j) {
            const std::uint8_t c = cls(j);
            if (isWhitespace(c))
                reset(j);
            else if (!isSkipped(c))
                break;
        }
    };
    for (std::int32_t i = first; i <= last; ++i) {
        const std::uint8_t c = cls(i);
        if (c == S || c == B) {
            reset(i);
            resetWhitespaceBefore(i - 1);
        }
    }
    resetWhitespaceBefore(last);

    // L2 through ICU's visual map, then the permutation as slot swaps.
    const std::int32_t n = last - first + 1;
    // Read after L1, because the resets change which slots get reversed.
    std::vector<UBiDiLevel> levels(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        levels[std::size_t(i)] = a.getLevel(a.context, first + i);
    std::vector<std::int32_t> visual(static_cast<std::size_t>(n));
    ubidi_reorderVisual(levels.data(), n, visual.data());
    // Two inverse maps follow the slots through the swaps: positionOf tells where a logical slot
    // stands now, logicalAt which logical slot stands at a place.
    std::vector<std::int32_t> positionOf(static_cast<std::size_t>(n));
    std::vector<std::int32_t> logicalAt(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        positionOf[std::size_t(i)] = logicalAt[std::size_t(i)] = i;
    // visual[v] is the logical slot that belongs at place v. Places below v are final, so the
    // wanted slot is found at v or later and one swap settles the place. For levels 1, 1, 1 the
    // map is 2, 1, 0: places 0 and 2 are swapped, and the rest already fit.
    for (std::int32_t v = 0; v < n; ++v) {
        const std::int32_t wanted = visual[std::size_t(v)];
        const std::int32_t at = positionOf[std::size_t(wanted)];
        if (at == v)
            continue;
        a.swap(a.context, first + v, first + at);
        const std::int32_t displaced = logicalAt[std::size_t(v)];
        logicalAt[std::size_t(at)] = displaced;
        positionOf[std::size_t(displaced)] = at;
        logicalAt[std::size_t(v)] = wanted;
        positionOf[std::size_t(wanted)] = v;
    }
    return MS_SHAPER_OK;
}

} // extern "C"
