// The shaper stand-in on its own: its memory manager inside one block and
// its bidirectional steps over slots reached only through accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/fontkit/msshaper.h"

namespace {

TEST(MsMemMgr, AllocatesInsideItsBlockUntilFullAndReusesFreedRoom)
{
    alignas(8) unsigned char block[512];
    MsMemMgr *m = MsMemMgr_new(block, sizeof block);
    ASSERT_NE(m, nullptr);
    std::vector<void *> taken;
    // The manager reports a full block with null, which ends the loop. With 40 bytes each, no more
    // than 12 allocations fit into 512.
    while (void *p = MsMemMgr_malloc(m, 40)) {
        EXPECT_GE(static_cast<unsigned char *>(p), block);
        EXPECT_LE(static_cast<unsigned char *>(p) + 40, block + sizeof block);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        taken.push_back(p);
    }
    // Eight allocations use 320 bytes, so this limits what the manager may spend on its own
    // records to the remaining 192. It also guarantees that the entries 2 and 3 used below exist.
    ASSERT_GE(taken.size(), 8u);
    EXPECT_EQ(MsMemMgr_malloc(m, 48), nullptr);
    // Two freed neighbours merge into room for one larger block.
    MsMemMgr_free(m, taken[2]);
    MsMemMgr_free(m, taken[3]);
    // Neither freed piece can hold 80 bytes alone. Getting the address of the lower one back shows
    // that the two were joined and that nothing new was taken elsewhere.
    EXPECT_EQ(MsMemMgr_malloc(m, 80), taken[2]);
    EXPECT_EQ(MsMemMgr_new(block, 16), nullptr) << "too small for its own record";
    EXPECT_EQ(MsMemMgr_new(nullptr, 512), nullptr);
}

TEST(MsShaperText, SlotsComeFromTheManager)
{
    alignas(8) unsigned char block[4096];
    MsMemMgr *m = MsMemMgr_new(block, sizeof block);
    MsShaperText *text = MsShaperText_new(m);
    ASSERT_NE(text, nullptr);
    // A failed init must leave the object usable, since the next line calls init on it again with
    // a smaller size.
    EXPECT_EQ(MsShaperText_init(text, 1000), MS_SHAPER_ERR_MALLOC_FAIL) << "more than the block holds";
    EXPECT_EQ(MsShaperText_init(text, 152), MS_SHAPER_OK);
    EXPECT_EQ(MsShaperText_capacity(text), 152u);
    // The capacity itself is a valid count, and one more is refused.
    EXPECT_EQ(MsShaperText_setCount(text, 153), MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(MsShaperText_setCount(text, 152), MS_SHAPER_OK);
    EXPECT_EQ(MsShaperText_init(nullptr, 1), MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR);
    MsShaperText_delete(text);
}

// Slots as plain vectors behind the accessors.
struct Slots {
    // The three columns are indexed by the same slot number and must have equal lengths, because
    // swap touches all of them.
    std::u32string characters;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> classes;
};

// The lambdas capture nothing and reach the slots through the context pointer alone, so the Slots
// object has to outlive every use of the accessors.
MsBidiAccessors accessorsFor(Slots *s)
{
    MsBidiAccessors a{};
    a.context = s;
    a.getChar = [](void *c, int32_t i) { return std::uint32_t(static_cast<Slots *>(c)->characters[std::size_t(i)]); };
    a.getLevel = [](void *c, int32_t i) { return static_cast<Slots *>(c)->levels[std::size_t(i)]; };
    a.setLevel = [](void *c, int32_t i, uint8_t l) { static_cast<Slots *>(c)->levels[std::size_t(i)] = l; };
    a.getClass = [](void *c, int32_t i) { return static_cast<Slots *>(c)->classes[std::size_t(i)]; };
    a.setClass = [](void *c, int32_t i, uint8_t k) { static_cast<Slots *>(c)->classes[std::size_t(i)] = k; };
    a.getOverride = [](void *, int32_t) { return std::uint8_t(0); };
    // Level and class travel with their character. After reordering, index i therefore gives the
    // level of the character now shown at position i.
    a.swap = [](void *c, int32_t x, int32_t y) {
        auto *s = static_cast<Slots *>(c);
        std::swap(s->characters[std::size_t(x)], s->characters[std::size_t(y)]);
        std::swap(s->levels[std::size_t(x)], s->levels[std::size_t(y)]);
        std::swap(s->classes[std::size_t(x)], s->classes[std::size_t(y)]);
    };
    a.mirror = [](void *c, int32_t i, uint32_t m) {
        static_cast<Slots *>(c)->characters[std::size_t(i)] = char32_t(m);
    };
    a.pushLevel = [](void *, uint8_t) { return 1; };
    a.popLevel = [](void *, uint8_t *) { return 1; };
    return a;
}

class Bidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The accessor struct below is a local and ends with SetUp, but its context points to the
        // slots member, which lives as long as the fixture. That is why visual() assigns new
        // contents to slots and does not create another object.
        m = MsMemMgr_new(block, sizeof block);
        const MsBidiAccessors a = accessorsFor(&slots);
        shaper = MsShaper_new(m, &a);
        ASSERT_NE(shaper, nullptr);
    }
    // Levels, mirrors and the reordering of the whole text as one line.
    std::u32string visual(const std::u32string &text, int32_t direction, std::uint8_t *paragraph = nullptr)
    {
        slots = Slots{text, std::vector<std::uint8_t>(text.size()), std::vector<std::uint8_t>(text.size())};
        std::uint8_t level = 0;
        // Levels come first because mirroring and reordering both depend on them: brackets are
        // mirrored at odd levels, and runs are reversed by level.
        EXPECT_EQ(MsShaper_bidiSetLevels(shaper, int32_t(text.size()), direction, &level), MS_SHAPER_OK);
        EXPECT_EQ(MsShaper_bidiMirrorChars(shaper, int32_t(text.size())), MS_SHAPER_OK);
        // The end index of the reordering is inclusive, so an empty text would give -1.
        if (!text.empty()) {
            EXPECT_EQ(MsShaper_bidiReorder(shaper, 0, int32_t(text.size()) - 1, level), MS_SHAPER_OK);
        }
        if (paragraph)
            *paragraph = level;
        return slots.characters;
    }

    alignas(8) unsigned char block[1024];
    MsMemMgr *m = nullptr;
    MsShaper *shaper = nullptr;
    Slots slots;
};

TEST_F(Bidi, LevelsMirrorsAndReordering)
{
    // No paragraph here resolves to 9, so a level that is never written would show.
    std::uint8_t level = 9;
    // Hebrew letters reverse, digits inside keep their order, brackets mirror.
    EXPECT_EQ(visual(U"\u05D0\u05D1 (12)", MS_DIRECTION_FROM_TEXT, &level), U"(12) \u05D1\u05D0");
    // The first strong character is Hebrew, which gives level 1. The digits get level 2 and are
    // reversed twice, once alone and once with the line, so 12 reads as before.
    EXPECT_EQ(level, 1);
    EXPECT_EQ(visual(U"ab \u05D0\u05D1 cd", MS_DIRECTION_FROM_TEXT, &level), U"ab \u05D1\u05D0 cd");
    // The Latin letter comes first, so the paragraph is at level 0 and only the two Hebrew letters
    // are reversed.
    EXPECT_EQ(level, 0);
    // A forced direction sets the paragraph level; Latin runs keep their
    // order as one even-level run.
    EXPECT_EQ(visual(U"ab cd", MS_DIRECTION_RTL, &level), U"ab cd");
    // The space between two Latin words resolves with them to level 2. The whole line is one run
    // that is turned twice and ends up unchanged.
    EXPECT_EQ(level, 1);
    EXPECT_EQ(visual(U"", MS_DIRECTION_RTL, &level), U"");
}

TEST_F(Bidi, TrailingWhitespaceAndSeparatorsReturnToTheParagraphLevel)
{
    // In a left-to-right paragraph the spaces after the Hebrew word stay at
    // the end of the line, and so does the tab before the last word.
    std::u32string text = U"a \u05D0\u05D1  ";
    visual(text, MS_DIRECTION_FROM_TEXT);
    EXPECT_EQ(slots.characters, U"a \u05D1\u05D0  ");
    // Slots 4 and 5 are the two trailing spaces, after the Hebrew letters in slots 2 and 3.
    EXPECT_EQ(slots.levels[4], 0);
    EXPECT_EQ(slots.levels[5], 0);
    visual(U"\u05D0 \t\u05D1", MS_DIRECTION_LTR);
    EXPECT_EQ(slots.characters, U"\u05D0 \t\u05D1");
    // Between two Hebrew letters the space and the tab would resolve to level 1, and the line
    // would be reversed as a whole. Reset to 0, they split it into two runs of one letter each,
    // and nothing moves.
    EXPECT_EQ(slots.levels[1], 0) << "whitespace before a segment separator";
    // Both indexes lie inside the four slots, so it is the start after the end that is refused.
    EXPECT_EQ(MsShaper_bidiReorder(shaper, 3, 2, 0), MS_SHAPER_ERR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(MsShaper_bidiReorder(nullptr, 0, 0, 0), MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR);
}

TEST(MsShaperProperties, ShapingAndInvisibleCategories)
{
    const struct {
        std::uint32_t ch;
        bool shaping;
        std::uint8_t category;
    } cases[] = {
        {'a', false, 2},     {0x0301, true, 6},   {0x0628, true, 5},  {0x05D0, true, 5},    {0x0E01, true, 5},
        {0x0915, true, 5},   {0x200D, false, 26}, {0x0600, true, 26}, {0x000A, false, 27},  {0x2028, false, 28},
        {0x2029, false, 28}, {' ', false, 23},    {0x202E, true, 26}, {0x110000, false, 0},
    };
    for (const auto &c : cases) {
        // The category does not decide this flag: U+200D, U+0600 and U+202E all have category 26,
        // yet the first needs no shaping. The value past Unicode, 0x110000, gives no flag and
        // category 0.
        EXPECT_EQ((MsShaper_charProperties(c.ch) & MS_PROPERTY_NEEDS_SHAPING) != 0, c.shaping) << std::hex << c.ch;
        EXPECT_EQ(MsShaper_generalCategory(c.ch), c.category) << std::hex << c.ch;
    }
}

} // namespace
