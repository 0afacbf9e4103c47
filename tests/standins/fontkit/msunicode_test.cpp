// The kit's Unicode part on its own: classes and boundary flags over slots.
#include "standins/fontkit/msunicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The layout has to match the view built in mark(): 8 bytes per slot, the character at offset 0
// and the flags at offset 6.
struct Slot {
    std::uint32_t character;
    std::uint16_t reserved;
    std::uint16_t flags;
};

std::vector<std::uint16_t> mark(const std::vector<std::uint32_t> &text)
{
    std::vector<Slot> slots;
    for (std::uint32_t c : text)
        slots.push_back({c, 0, 0x100});
    // The view points into the vector, so the vector must not grow while the view is in use.
    MsUnicodeSlots view{slots.data(), static_cast<int32_t>(slots.size()), 8, 0, 6};
    EXPECT_EQ(MsUnicode_markBoundaries(&view), MS_UNICODE_OK);
    std::vector<std::uint16_t> flags;
    for (const Slot &s : slots) {
        EXPECT_EQ(s.flags & 0x100, 0x100); // other flags stay
        // The mask drops the preset 0x100 and leaves only the boundary flags for comparison.
        flags.push_back(static_cast<std::uint16_t>(s.flags & 0xFF));
    }
    return flags;
}

TEST(MsUnicode, BidiClassesInKitOrder)
{
    struct Case {
        std::uint32_t ch;
        int cls;
    };
    // One character for each class number from 0 to 22, in order, so a shifted number shows at its
    // own entry.
    const Case cases[] = {{'A', 0},     {0x05D0, 1},  {'7', 2},     {'+', 3},     {'$', 4},     {0x0660, 5},
                          {',', 6},     {0x2029, 7},  {'\t', 8},    {' ', 9},     {'!', 10},    {0x202A, 11},
                          {0x202D, 12}, {0x0628, 13}, {0x202B, 14}, {0x202E, 15}, {0x202C, 16}, {0x0301, 17},
                          {0x200B, 18}, {0x2068, 19}, {0x2066, 20}, {0x2067, 21}, {0x2069, 22}};
    for (const Case &c : cases)
        EXPECT_EQ(MsUnicode_bidiClass(c.ch), c.cls) << std::hex << c.ch;
}

TEST(MsUnicode, BoundaryFlags)
{
    const std::uint16_t G = MS_SLOT_GRAPHEME_BOUNDARY, W = MS_SLOT_WORD_BOUNDARY, B = MS_SLOT_BREAK_OPPORTUNITY,
                        M = MS_SLOT_MANDATORY_BREAK;
    // A flag describes the boundary after its slot: the word ends after i, and a line may break
    // after the space but not before it.
    EXPECT_EQ(mark({'h', 'i', ' ', 'x'}), (std::vector<std::uint16_t>{G, G | W, G | W | B, G | W | B}));
    // No boundary lies between a letter and its combining accent, so the first slot gets no flag.
    EXPECT_EQ(mark({'e', 0x301}), (std::vector<std::uint16_t>{0, G | W | B}));
    EXPECT_EQ(mark({'a', '\r', 'b'}), (std::vector<std::uint16_t>{G | W, G | W | B, G | W | B}));
    // U+2028 forces a break, while the lone carriage return above only allows one.
    EXPECT_EQ(mark({'a', 0x2028, 'b'}), (std::vector<std::uint16_t>{G | W, G | W | B | M, G | W | B}));
    // A supplementary character is one slot; surrogates and values past
    // Unicode are read as U+FFFD.
    EXPECT_EQ(mark({0x1F600, 0xD800, 0x110000}).size(), 3u);
    // An empty vector may give a null data pointer, so null with a count of 0 has to be accepted,
    // unlike null with a count of 1 below.
    EXPECT_TRUE(mark({}).empty());
}

TEST(MsUnicode, RefusesBadArguments)
{
    Slot slots[2] = {};
    // In order: null slots, a negative count, flags that overlap the character, a character that
    // ends at byte 10 of an 8-byte slot, and flags that end at byte 9.
    const MsUnicodeSlots cases[] = {
        {nullptr, 1, 8, 0, 6}, {slots, -1, 8, 0, 6}, {slots, 2, 4, 0, 2}, {slots, 2, 8, 6, 0}, {slots, 2, 8, 0, 7},
    };
    for (const MsUnicodeSlots &c : cases)
        EXPECT_EQ(MsUnicode_markBoundaries(&c), MS_UNICODE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(MsUnicode_markBoundaries(nullptr), MS_UNICODE_ERR_INVALID_ARGUMENT);
}

} // namespace
