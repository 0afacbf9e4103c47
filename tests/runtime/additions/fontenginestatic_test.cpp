// The static font engine over hand-made tables: the searches, findGlyph at
// its limits and for every offset width, the engine's slots, the bounded
// metrics record and the compiled-font build's resolver.
#include "demos/runtime-additions/fontenginestatic.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/text/emberstate.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textitem.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru::Private;

// Three glyphs: '0' (1), 'A' (2) and the placeholder (3, metrics record 1).
// 'A' takes its pixels from the static-text block (offset top bit).
const std::uint8_t fontPixels[] = {0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
// 'A' reads bytes 8 to 11 of this block, the 2 x 2 pixels 200 to 203. The zeros ahead of them make
// a wrong offset easy to tell.
const std::uint8_t staticPixels[] = {0, 0, 0, 0, 0, 0, 0, 0, 200, 201, 202, 203};
std::uintptr_t fontPixelWord = reinterpret_cast<std::uintptr_t>(fontPixels);

using Table = TypedGlyphs<std::uint8_t, std::uint8_t, std::int8_t, std::int8_t, std::uint8_t, std::uint16_t, 3>;
// One column per array, and glyph index n reads entry n - 1 of each. Index 1 therefore gets width
// 3, height 4, bearings 1 and -3, and advance 5. The last column holds addresses of words that
// contain the pixel bases, so a base is read during the lookup and can change after this constant
// table is built.
const Table glyphs = {
    {3, 2, 4},
    {4, 2, 1},
    {1, 0, -1},
    {-3, -2, -1},
    {5, 3, 6},
    // '0' has a one-pixel left and top margin: content 2 x 3.
    {0x01010000u, 0, 0},
    {4, 0x8000u | 8, 12},
    {&fontPixelWord, &staticTextAlphaMaps},
};
// Sorted by character, as a binary search needs. The largest possible key closes the list, and its
// glyph value is the placeholder: 0x100 | 3 puts metrics record 1 above the eight local bits and
// glyph 3 in them.
const CmapEntry cmap[] = {{'0', 1}, {'A', 2}, {0xFFFFFFFFu, 0x100 | 3}};
const FontMetrics metrics[] = {{15, 4, 1}, {14, 0, 2}};
// Left glyph in the high 16 bits and right glyph in the low ones, in ascending order for the
// search. The entry at the same position in adjusts is that pair's correction in whole pixels.
const std::uint32_t pairs[] = {(1u << 16) + 2, (2u << 16) + 1};
const std::int8_t adjusts[] = {-2, 3};
const FontEngineStaticData data{3, &findGlyph<Table>, &glyphs, 2, pairs, adjusts, cmap, metrics, 0xFF, 8};
const FontEngineStatic engine(&data);

class StaticFont : public ::testing::Test
{
protected:
    // The glyph table stores the address of staticTextAlphaMaps, not its value, so setting it here
    // is enough for 'A' to find its pixels. It has to happen before a lookup of 'A'.
    void SetUp() override { staticTextAlphaMaps = reinterpret_cast<std::uintptr_t>(staticPixels); }
    void TearDown() override { staticTextAlphaMaps = 0; }
};

TEST_F(StaticFont, LowerBoundAtBothEndsAndBetweenKeys)
{
    // The result is the position of the first key that is not smaller than the one searched. 15
    // lies between 10 and 20 and gives 1, while 31 is past the last key and gives the count, 3.
    // Callers must therefore check the position before they read an entry.
    const std::uint32_t keys[] = {10, 20, 30};
    const struct {
        std::uint32_t key;
        unsigned at;
    } cases[] = {{0, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 2}, {30, 2}, {31, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(lowerBound(keys, 3, c.key), c.at) << c.key;
    EXPECT_EQ(lowerBound(keys, 0, 5), 0u);
}

TEST_F(StaticFont, FindGlyphLimitsAndBases)
{
    // Starts as true so that the expectation below proves findGlyph writes false for a missing
    // glyph. Valid indexes run from 1 to the count, which makes 0 and 4 the nearest misses.
    bool found = true;
    for (unsigned index : {0u, 4u}) {
        const Glyph g = findGlyph<Table>(&glyphs, 3, index, &found);
        EXPECT_FALSE(found) << index;
        EXPECT_EQ(g.pixelAddress, 0u);
        EXPECT_EQ(g.width, 0);
        EXPECT_EQ(g.margins, 0u);
    }
    Glyph g = findGlyph<Table>(&glyphs, 3, 1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(g.pixelAddress, reinterpret_cast<std::uintptr_t>(fontPixels + 4));
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.bearingY, -3);
    g = findGlyph<Table>(&glyphs, 3, 2, &found);
    // The stored offset is 0x8008. Its top bit selects the second base and is then removed, which
    // leaves byte 8 of staticPixels.
    EXPECT_EQ(g.pixelAddress, reinterpret_cast<std::uintptr_t>(staticPixels + 8));
}

template <typename O>
std::uintptr_t pixelOf(O offset)
{
    // The bases are plain numbers, not real memory. findGlyph computes an address without reading
    // the pixels, so the sum can be compared directly.
    static std::uintptr_t base = 1000;
    static std::uintptr_t second = 5000;
    using T = TypedGlyphs<std::uint8_t, std::uint8_t, std::int8_t, std::int8_t, std::uint8_t, O, 1>;
    const T table = {{1}, {1}, {0}, {0}, {1}, {0}, {offset}, {&base, &second}};
    bool found = false;
    return findGlyph<T>(&table, 1, 1, &found).pixelAddress;
}

TEST_F(StaticFont, EveryOffsetWidthUsesItsTopBit)
{
    // For each width, the first value is the largest offset the first base can have, and the
    // second has the top bit set. With eight bits, 0x85 loses 0x80 and becomes 5 from the second
    // base.
    EXPECT_EQ(pixelOf<std::uint8_t>(0x7F), 1000u + 0x7F);
    EXPECT_EQ(pixelOf<std::uint8_t>(0x85), 5000u + 5);
    EXPECT_EQ(pixelOf<std::uint16_t>(0x7FFF), 1000u + 0x7FFF);
    EXPECT_EQ(pixelOf<std::uint16_t>(0x8003), 5000u + 3);
    EXPECT_EQ(pixelOf<std::uint32_t>(0x7FFFFFFFu), 1000u + 0x7FFFFFFFu);
    EXPECT_EQ(pixelOf<std::uint32_t>(0x80000007u), 5000u + 7);
}

TEST_F(StaticFont, MissingCharactersGiveThePlaceholderAndItsMetrics)
{
    EXPECT_EQ(engine.placeholderGlyphIndex(), 0x103);
    // '!' sorts before '0' and '~' after 'A', so the search stops once on a real entry with
    // another key and once on the closing entry. Both must end at the placeholder.
    EXPECT_EQ(engine.glyphIndex('!'), 0x103);
    EXPECT_EQ(engine.glyphIndex('~'), 0x103);
    EXPECT_EQ(engine.glyphIndex('0'), 1);
    EXPECT_EQ(engine.glyphIndex('A'), 2);
    const FontMetrics m = engine.fontMetrics(engine.glyphIndex('!'));
    EXPECT_EQ(m.ascent, 14);
    EXPECT_EQ(m.descent, 0);
    EXPECT_EQ(m.leading, 2);
    EXPECT_EQ(engine.fontMetrics(1).ascent, 15);
    EXPECT_EQ(engine.fontIndex(0x103), 1);
    // Foreign high bits stop at the placeholder's record.
    EXPECT_EQ(engine.fontMetrics(0x7F01).ascent, 14);
}

TEST_F(StaticFont, KerningIgnoresTheMetricsBits)
{
    // Corrections are returned in 1/64 pixel: -2 * 64 is -128, and 3 * 64 is 192 for the reverse
    // pair.
    EXPECT_EQ(engine.kerning(1, 2), -128);
    // The mask 0xFF reduces 0x301 and 0x502 to 1 and 2 before the pair key is built. Without that
    // step, glyphs carrying a metrics record would not find their pair.
    EXPECT_EQ(engine.kerning(0x301, 0x502), -128);
    EXPECT_EQ(engine.kerning(2, 1), 192);
    EXPECT_EQ(engine.kerning(1, 1), 0);
    EXPECT_EQ(engine.kerning(3, 3), 0);
}

TEST_F(StaticFont, MetricsAndMapsFromTheTable)
{
    // Values are in 1/64 pixel. The stored size of 3 x 4 shrinks by the left and top margin to 2 x
    // 3, while the bearings 1 and -3 are passed on as stored.
    const glyph_metrics_t zero = engine.boundingBox(1);
    EXPECT_EQ(zero.x, 64);
    EXPECT_EQ(zero.y, -3 * 64);
    EXPECT_EQ(zero.width, 2 * 64); // the content inside the margins
    EXPECT_EQ(zero.height, 3 * 64);
    EXPECT_EQ(zero.xoff, 5 * 64);
    EXPECT_EQ(engine.advanceForGlyph(0x102), 3 * 64);
    // Index 4 is beyond the three glyphs. The box then sits at 100000 * 64 = 6400000 on both axes,
    // which marks it as missing.
    const glyph_metrics_t none = engine.boundingBox(4);
    EXPECT_EQ(none.x, 6400000);
    EXPECT_EQ(none.y, 6400000);
    EXPECT_EQ(engine.advanceForGlyph(0), 0);

    const AlphaMap a = engine.alphaMapForGlyph(2, nullptr);
    EXPECT_EQ(a.data, staticPixels + 8);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.bitsPerPixel, 8);
    EXPECT_EQ(engine.alphaMapForGlyph(9, nullptr).data, nullptr);
    const FontMargins margins = engine.defaultMargins();
    EXPECT_EQ(margins.left + margins.top + margins.right + margins.bottom, 4);
    EXPECT_EQ(engine.bitsPerPixel(), 8);
    EXPECT_FALSE(engine.usePathData());
}

TEST_F(StaticFont, FullMaskHasOneMetricsRecord)
{
    // With all 32 bits used for the local index, no bits remain for a metrics record, so even
    // 0x12345678 must belong to record 0.
    FontEngineStaticData wide = data;
    wide.localIndexMask = 0xFFFFFFFFu;
    const FontEngineStatic e(&wide);
    EXPECT_EQ(e.fontIndex(0x12345678), 0);
}

TEST_F(StaticFont, TextWithAFontConfigurationShowsNothing)
{
    Oru::Testing::TestPlatform::instance().reset();
    installRuntime(constructStaticTextBuild());
    // The default engine is global. It is put back after the inner block, when both text items are
    // gone, so that no later test sees this one.
    const FontEngine *savedDefault = oruDefaultFontEngine;
    oruDefaultFontEngine = &engine;
    {
        Items::Text text;
        text.text.setValue(String("0A0"));
        ChangeEventBase::emitChangeEvents();
        EXPECT_EQ(text.fontEngine(), &engine);
        EXPECT_FALSE(text.bounds.isNull());
        // The advances are 5 + 3 + 5 = 13 pixels, and the two kerning pairs would add -2 + 3 = 1.
        // A limit of 10 holds with or without kerning.
        EXPECT_GT(text.textWidth, 10);

        // Declared before the item that points to it, so it is destroyed after that item.
        FontConfig config;
        Items::Text configured;
        configured.font.setValue(FontPointer::fromConfig(&config));
        configured.text.setValue(String("0A0"));
        ChangeEventBase::emitChangeEvents();
        // In this build a font given as a configuration resolves to no engine, and the default
        // engine does not step in. The item then has no bounds and adds nothing to the dirty area.
        EXPECT_EQ(configured.fontEngine(), nullptr);
        EXPECT_TRUE(configured.bounds.isNull());
        Oru::PlatformInterface::Rect dirty;
        configured.renderNode(Items::ItemBase::RefreshNode, &dirty);
        EXPECT_TRUE(dirty.isEmpty());
    }
    oruDefaultFontEngine = savedDefault;
    uninstallRuntime();
}

} // namespace
