// The kit's Unicode part over ICU: classes from the character database,
// boundaries from ICU's break iterators run over the slots as UTF-16.
#include "standins/fontkit/msunicode.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// The caller picks stride and offset, so the value may sit at any address; copying its bytes
// avoids a misaligned 32-bit read.
std::uint32_t slotCharacter(const MsUnicodeSlots &s, int i)
{
    std::uint32_t ch;
    std::memcpy(&ch, static_cast<const unsigned char *>(s.base) + std::size_t(i) * s.stride + s.characterOffset,
                sizeof ch);
    return ch;
}

// The returned pointer is to scratch, not to the slot: changing it has no effect on the slot until
// storeFlags writes the value back.
std::uint16_t *slotFlags(const MsUnicodeSlots &s, int i, std::uint16_t &scratch)
{
    std::memcpy(&scratch, static_cast<unsigned char *>(s.base) + std::size_t(i) * s.stride + s.flagsOffset,
                sizeof scratch);
    return &scratch;
}

void storeFlags(const MsUnicodeSlots &s, int i, std::uint16_t flags)
{
    std::memcpy(static_cast<unsigned char *>(s.base) + std::size_t(i) * s.stride + s.flagsOffset, &flags, sizeof flags);
}

// Runs one ICU break iterator over text and calls mark(slot, ruleStatus)
// for every boundary after a slot.
template <typename Mark>
bool forEachBoundary(UBreakIteratorType type, const std::vector<UChar> &text, const std::vector<int> &slotOfUnit,
                     Mark mark)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps pointing at text instead of copying it, so the vector must stay unchanged until
    // ubrk_close.
    UBreakIterator *it = ubrk_open(type, "", text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return false;
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
        // A boundary at b lies between units b-1 and b, so it belongs to the slot of unit b-1.
        // With an "A" and then a surrogate pair, slotOfUnit is 0, 1, 1 and the boundary at 3 marks
        // slot 1.
        if (b > 0)
            mark(slotOfUnit[std::size_t(b) - 1], ubrk_getRuleStatus(it));
    }
    ubrk_close(it);
    return true;
}

std::map<std::uint32_t, std::int32_t> &classOverrides()
{
    static std::map<std::uint32_t, std::int32_t> overrides;
    return overrides;
}

} // namespace

extern "C" void MsUnicode_override_class(uint32_t ch, int32_t bidiClass)
{
    if (bidiClass < 0)
        classOverrides().erase(ch);
    else
        classOverrides()[ch] = bidiClass;
}

extern "C" int32_t MsUnicode_bidiClass(uint32_t ch)
{
    // Overrides come before the range check, so even a value past 0x10FFFF can be given a class.
    if (!classOverrides().empty()) {
        auto it = classOverrides().find(ch);
        if (it != classOverrides().end())
            return it->second;
    }
    if (ch > 0x10FFFF)
        return U_OTHER_NEUTRAL;
    return static_cast<int32_t>(u_charDirection(static_cast<UChar32>(ch)));
}

extern "C" int32_t MsUnicode_markBoundaries(const MsUnicodeSlots *slots)
{
    // A null base passes only with a count of 0. Both fields must end inside the stride: with
    // stride 8, flags at offset 6 fit and at 7 do not.
    if (!slots || (!slots->base && slots->count > 0) || slots->count < 0 || slots->stride < 8 ||
        slots->characterOffset < 0 || slots->flagsOffset < 0 || slots->characterOffset + 4 > slots->stride ||
        slots->flagsOffset + 2 > slots->stride)
        return MS_UNICODE_ERR_INVALID_ARGUMENT;
    const MsUnicodeSlots &s = *slots;
    constexpr std::uint16_t kMarks = MS_SLOT_GRAPHEME_BOUNDARY | MS_SLOT_WORD_BOUNDARY | MS_SLOT_BREAK_OPPORTUNITY |
                                     MS_SLOT_MANDATORY_BREAK;

    std::vector<UChar> text;
    std::vector<int> slotOfUnit;
    text.reserve(std::size_t(s.count) * 2);
    for (int i = 0; i < s.count; ++i) {
        std::uint16_t scratch;
        // Old marks go before the iterators run because orFlags only adds bits; the slot's other
        // flag bits are kept.
        storeFlags(s, i, static_cast<std::uint16_t>(*slotFlags(s, i, scratch) & ~kMarks));
        std::uint32_t ch = slotCharacter(s, i);
        // Surrogate code points and values past Unicode are not characters.
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            ch = 0xFFFD;
        if (ch >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10. For 0x1F600 the halves are 0xD7C0 + 0x7D =
            // 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            text.push_back(static_cast<UChar>(0xD7C0 + (ch >> 10)));
            text.push_back(static_cast<UChar>(0xDC00 | (ch & 0x3FF)));
            slotOfUnit.push_back(i);
            slotOfUnit.push_back(i);
        } else {
            text.push_back(static_cast<UChar>(ch));
            slotOfUnit.push_back(i);
        }
    }
    if (text.empty())
        return MS_UNICODE_OK;

    auto orFlags = [&s](int slot, std::uint16_t bits) {
        std::uint16_t scratch;
        storeFlags(s, slot, static_cast<std::uint16_t>(*slotFlags(s, slot, scratch) | bits));
    };
    // The passes stop at the first iterator that fails to open, and marks set by earlier passes
    // then stay in the slots.
    const bool ok =
        forEachBoundary(UBRK_CHARACTER, text, slotOfUnit,
                        [&](int slot, int32_t) { orFlags(slot, MS_SLOT_GRAPHEME_BOUNDARY); }) &&
        forEachBoundary(UBRK_WORD, text, slotOfUnit,
                        [&](int slot, int32_t) { orFlags(slot, MS_SLOT_WORD_BOUNDARY); }) &&
        forEachBoundary(UBRK_LINE, text, slotOfUnit, [&](int slot, int32_t rule) {
            // A lone carriage return loses only the mandatory flag, not the break opportunity. In
            // a CR LF pair the boundary falls after the line feed, whose slot does get the
            // mandatory flag.
            const bool hard = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT && slotCharacter(s, slot) != 13;
            orFlags(slot, static_cast<std::uint16_t>(MS_SLOT_BREAK_OPPORTUNITY | (hard ? MS_SLOT_MANDATORY_BREAK : 0)));
        });
    return ok ? MS_UNICODE_OK : MS_UNICODE_ERR_NOT_SUPPORTED;
}
