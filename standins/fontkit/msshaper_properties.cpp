// The shaper's character properties from ICU's character data, its
// boundary marking over the slot buffer and its character mapping through
// the font callbacks.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstddef>

#include "standins/fontkit/msshaper_internal.h"
#include "standins/fontkit/msunicode.h"

namespace {

// Catches letters that neither their category nor their direction gives away: Devanagari U+0915 is
// an ordinary left-to-right letter, yet its script needs shaping.
bool isComplexScript(UScriptCode s)
{
    switch (s) {
    case USCRIPT_ARABIC:
    case USCRIPT_SYRIAC:
    case USCRIPT_THAANA:
    case USCRIPT_NKO:
    case USCRIPT_HEBREW:
    case USCRIPT_MONGOLIAN:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_TIBETAN:
    case USCRIPT_MYANMAR:
    case USCRIPT_KHMER:
    case USCRIPT_BALINESE:
    case USCRIPT_JAVANESE:
        return true;
    default:
        return false;
    }
}

// Separators and whitespace (7 to 9) stay outside, so a space alone does not ask for shaping.
bool needsReorderingClass(std::int32_t c)
{
    // R, AN, AL and the explicit embedding, override and isolate codes.
    return c == 1 || c == 5 || c == 13 || (c >= 11 && c <= 16) || (c >= 19 && c <= 22);
}

} // namespace

extern "C" {

// Three tests in turn, the first hit deciding: U+0301 is found as a mark, Hebrew U+05D0 by its
// direction, Thai U+0E01 by its script. A Latin letter passes all three and gives 0, as does a
// value beyond Unicode.
uint8_t MsShaper_charProperties(uint32_t ch)
{
    if (ch > 0x10FFFF)
        return 0;
    const auto c = static_cast<UChar32>(ch);
    const std::int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK)
        return MS_PROPERTY_NEEDS_SHAPING;
    if (needsReorderingClass(MsUnicode_bidiClass(ch)))
        return MS_PROPERTY_NEEDS_SHAPING;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && isComplexScript(script) ? MS_PROPERTY_NEEDS_SHAPING : 0;
}

// ICU numbers its categories differently from 12 on, so its value cannot be passed through. The
// hyphen-minus, for example, is 19 in ICU and 13 here.
uint8_t MsShaper_generalCategory(uint32_t ch)
{
    if (ch > 0x10FFFF)
        return 0;
    switch (u_charType(static_cast<UChar32>(ch))) {
    case U_UPPERCASE_LETTER:
        return 1;
    case U_LOWERCASE_LETTER:
        return 2;
    case U_TITLECASE_LETTER:
        return 3;
    case U_MODIFIER_LETTER:
        return 4;
    case U_OTHER_LETTER:
        return 5;
    case U_NON_SPACING_MARK:
        return 6;
    case U_COMBINING_SPACING_MARK:
        return 7;
    case U_ENCLOSING_MARK:
        return 8;
    case U_DECIMAL_DIGIT_NUMBER:
        return 9;
    case U_LETTER_NUMBER:
        return 10;
    case U_OTHER_NUMBER:
        return 11;
    case U_CONNECTOR_PUNCTUATION:
        return 12;
    case U_DASH_PUNCTUATION:
        return 13;
    case U_START_PUNCTUATION:
        return 14;
    case U_END_PUNCTUATION:
        return 15;
    case U_INITIAL_PUNCTUATION:
        return 16;
    case U_FINAL_PUNCTUATION:
        return 17;
    case U_OTHER_PUNCTUATION:
        return 18;
    case U_MATH_SYMBOL:
        return 19;
    case U_CURRENCY_SYMBOL:
        return 20;
    case U_MODIFIER_SYMBOL:
        return 21;
    case U_OTHER_SYMBOL:
        return 22;
    case U_SPACE_SEPARATOR:
        return 23;
    case U_PRIVATE_USE_CHAR:
        return 24;
    case U_SURROGATE:
        return 25;
    case U_FORMAT_CHAR:
        return 26;
    case U_CONTROL_CHAR:
        return 27;
    // Both separators share one number; a caller cannot tell them apart by category.
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return 28;
    // Unassigned characters end here, with the same 0 as values out of range.
    default:
        return 0;
    }
}

// Run this before MsShaper_shape, which copies the boundary flags from the character slots to the
// glyphs that cover them. Any failure of the marking is reported as the general MS_SHAPER_ERR.
int32_t MsShaper_markBoundaries(MsShaper *shaper, MsShaperText *text)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaper_markBoundaries"))
        return code;
    if (!shaper || !text)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    // Describes the slots by base, count, stride and the offsets of two fields, so the marking
    // works on them in place without a copy.
    MsUnicodeSlots slots{text->slots, static_cast<std::int32_t>(text->count), sizeof(MsShaperSlot),
                         offsetof(MsShaperSlot, character), offsetof(MsShaperSlot, flags)};
    return MsUnicode_markBoundaries(&slots) == MS_UNICODE_OK ? MS_SHAPER_OK : MS_SHAPER_ERR;
}

// Has to run before MsShaper_shape, which splits its runs where componentFont changes. An error
// from mapChar ends the loop at once: earlier slots keep their new glyphs, while the failing slot
// and those after it are untouched.
int32_t MsShaperFont_mapChars(MsShaperFont *font, MsShaperText *text)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaperFont_mapChars"))
        return code;
    if (!font || !text)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    for (std::uint32_t i = 0; i < text->count; ++i) {
        MsShaperSlot &slot = text->slots[i];
        // Fresh start values for every character, so that a callback that leaves them alone does
        // not pass on the previous character's result.
        std::uint16_t glyph = 0;
        std::int16_t component = -1;
        const std::int32_t code = font->funcs->mapChar(font->context, static_cast<std::int32_t>(slot.character), &glyph,
                                                       &component);
        if (code != MS_SHAPER_OK)
            return code;
        slot.glyph = glyph;
        // A component of -1 is stored as 0xFFFF, which MsShaper_shape reads as no component font.
        slot.componentFont = static_cast<std::uint16_t>(component);
    }
    return MS_SHAPER_OK;
}

} // extern "C"
