// The kit's font half on its own, against FreeType's own answers.
#include "standins/fontkit/vellumkit.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fontmapc/packer.h"

// The runtime's allocator, which the kit takes an unblocked glyph cache from.
static int oruMallocCalls = 0;
// This must stay outside the anonymous namespace so that the kit's references link to it. The
// counter lets a test tell a cache taken from here from one in the caller's block.
void *oru_malloc(std::size_t size)
{
    ++oruMallocCalls;
    return std::malloc(size);
}
void oru_free(void *block)
{
    std::free(block);
}

namespace {

// The tests need the DejaVu fonts installed here. A missing file reads as an empty vector, which
// SetUp checks for the mono font.
const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

std::vector<std::uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> packMap(const std::vector<Quiver::FontMapCompiler::ClassRequest> &classes,
                                  const std::vector<Quiver::FontMapCompiler::LanguageRequest> &languages = {})
{
    Quiver::FontMapCompiler::Options options;
    options.classes = classes;
    options.languages = languages;
    std::vector<std::uint8_t> out;
    std::string error;
    // A failure is only recorded here, and the caller still gets whatever out holds.
    EXPECT_TRUE(Quiver::FontMapCompiler::packFonts(options, out, error)) << error;
    return out;
}

class Kit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mono = fileBytes(kDir + "DejaVuSansMono.ttf");
        sans = fileBytes(kDir + "DejaVuSans.ttf");
        ASSERT_FALSE(mono.empty());
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT ends a test early, so the kit is released on that path
        // too.
        VellumKit_exit(&state);
        FT_Done_FreeType(library);
    }
    // The defaults give no heap block and a cache size below the 32-byte minimum, so a test gets
    // neither unless it asks. The ASSERT returns only from this helper, not from the test that
    // calls it.
    void init(std::int32_t cacheSize = 1, void *cache = nullptr, std::uint16_t align = 4)
    {
        VellumKitConfig config{nullptr, -1, cache, cacheSize, align};
        ASSERT_EQ(VellumKit_init(&state, &config), MS_NO_ERR);
    }

    VellumKitState state{};
    FT_Library library = nullptr;
    // FT_New_Memory_Face does not copy its input, so these bytes have to outlive the faces that
    // tests open on them.
    std::vector<std::uint8_t> mono, sans;
};

TEST_F(Kit, SingleFontMapsCharactersAndRendersAsFreeTypeDoes)
{
    init();
    ASSERT_EQ(Vellumkit_set_font(&state, mono.data(), std::uint32_t(mono.size())), MS_NO_ERR);
    EXPECT_FALSE(VellumKit_is_fontmap(&state));
    EXPECT_EQ(VellumKit_get_font_count(&state), 1u);
    // The component starts at 9 so that the expected 0 must really have been written.
    std::uint16_t glyph = 0, component = 9;
    EXPECT_EQ(VellumKit_map_char(&state, 'g', &glyph, &component), MS_NO_ERR);
    EXPECT_EQ(component, 0);

    MsGlyphMap *map = nullptr;
    // Rendering needs a font and then a scale. With the font alone it fails with its own error
    // code.
    EXPECT_EQ(VellumKit_get_graymap(&state, glyph, 8, &map), MS_ERR_SCALE_NOT_SET);
    ASSERT_EQ(Vellumkit_set_scale(&state, 20, 20), MS_NO_ERR);

    FT_Face face;
    // The reference face uses the same bytes and pixel size, so bitmaps and metrics can be
    // compared exactly and not within a tolerance.
    ASSERT_EQ(FT_New_Memory_Face(library, mono.data(), FT_Long(mono.size()), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 20, 20);
    EXPECT_EQ(FT_Get_Char_Index(face, 'g'), glyph);
    for (int depth : {8, 1}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(VellumKit_get_graymap(&state, glyph, std::uint16_t(depth), &map), MS_NO_ERR);
        // The 1-bit case needs the mono load target as well as the mono render mode, because
        // hinting for gray would give another outline and so another bitmap.
        FT_Load_Glyph(face, glyph, depth == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, depth == 1 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        const FT_Bitmap &b = face->glyph->bitmap;
        EXPECT_EQ(map->width, b.width);
        EXPECT_EQ(map->rows, b.rows);
        EXPECT_EQ(map->leftBearing, face->glyph->bitmap_left);
        EXPECT_EQ(map->topBearing, face->glyph->bitmap_top);
        // FreeType's advance is in 1/64 pixel and the kit's in 1/65536, hence the factor 1024: one
        // pixel is 64 there and 65536 here.
        EXPECT_EQ(map->advanceX, face->glyph->advance.x * 1024);
        EXPECT_EQ(map->bytesPerRow % 4, 0);
        // The bytes of a row that hold pixels, rounded up: a width of 11 gives 2 at depth 1 and 11
        // at depth 8. The two sides may pad their rows differently, so only these bytes are
        // compared and each side steps by its own row length.
        const unsigned packed = (b.width * unsigned(depth) + 7) / 8;
        for (unsigned r = 0; r < b.rows; ++r)
            EXPECT_EQ(std::memcmp(map->bits + r * map->bytesPerRow, b.buffer + r * unsigned(b.pitch), packed), 0);
        // Each rendered glyph belongs to the caller and goes back through the kit before the next
        // depth overwrites the pointer.
        VellumKit_free_glyph(&state, map);
    }
    EXPECT_EQ(VellumKit_get_graymap(&state, glyph, 4, &map), MS_ERR_INVALID_RENDER_MODE);

    MsFixed ascent, descent, leading;
    ASSERT_EQ(VellumKit_get_font_metrics(&state, &ascent, &descent, &leading), MS_NO_ERR);
    EXPECT_EQ(ascent, face->size->metrics.ascender * 1024);
    // FreeType gives the descender as a negative number below the baseline, and the kit gives the
    // depth as a positive one.
    EXPECT_EQ(descent, -face->size->metrics.descender * 1024);

    MsGlyphOutline *outline = nullptr;
    ASSERT_EQ(VellumKit_get_outline(&state, glyph, 8, &outline), MS_NO_ERR);
    EXPECT_GT(outline->pointCount, 0u);
    EXPECT_EQ(outline->segments[0].kind, MS_SEGMENT_MOVE);
    EXPECT_EQ(outline->segments[outline->segmentCount - 1].kind, MS_SEGMENT_END);
    EXPECT_LT(outline->minY, 0); // the descender of g
    // An outline is released with VellumKit_free, while a rendered glyph uses
    // VellumKit_free_glyph.
    VellumKit_free(&state, outline);
    FT_Done_Face(face);
}

TEST_F(Kit, FontMapPicksTheFirstComponentThatHasTheCharacter)
{
    const auto map = packMap({{"Mono then Sans", {kDir + "DejaVuSansMono.ttf", kDir + "DejaVuSans.ttf"}},
                              {"Sans", {kDir + "DejaVuSans.ttf"}}},
                             {{"he", kDir + "DejaVuSans.ttf"}, {"en", ""}});
    init();
    ASSERT_EQ(Vellumkit_set_font(&state, map.data(), std::uint32_t(map.size())), MS_NO_ERR);
    EXPECT_TRUE(VellumKit_is_fontmap(&state));
    // The two classes list three components in all, but the Sans file is shared and counts once.
    EXPECT_EQ(VellumKit_get_font_count(&state), 2u);
    ASSERT_EQ(VellumKit_get_class_count(&state), 2u);
    EXPECT_STREQ(VellumKit_get_class_name(&state, 0), "Mono then Sans");
    EXPECT_STREQ(VellumKit_get_language_name(&state, 1), "en");
    EXPECT_EQ(VellumKit_get_class_name(&state, 2), nullptr);

    std::uint16_t glyph, component;
    ASSERT_EQ(VellumKit_map_char(&state, 'a', &glyph, &component), MS_NO_ERR);
    EXPECT_EQ(component, 0);
    // A character only the second font has (U+2C65, a with stroke).
    ASSERT_EQ(VellumKit_map_char(&state, 0x2C65, &glyph, &component), MS_NO_ERR);
    EXPECT_EQ(component, 1);
    EXPECT_NE(glyph, 0);
    // In no component: glyph 0 of the first.
    ASSERT_EQ(VellumKit_map_char(&state, 0x10FFFD, &glyph, &component), MS_NO_ERR);
    // A character that no font has is not an error: the call succeeds, and glyph 0 is the only
    // sign.
    EXPECT_EQ(glyph, 0);
    EXPECT_EQ(component, 0);
    // A language that prefers the second font looks there first.
    ASSERT_EQ(VellumKit_set_language(&state, "he"), MS_NO_ERR);
    ASSERT_EQ(VellumKit_map_char(&state, 'a', &glyph, &component), MS_NO_ERR);
    // Both fonts have this letter and it came from component 0 above, so only the language can
    // have changed the result.
    EXPECT_EQ(component, 1);
    EXPECT_EQ(VellumKit_set_language(&state, "xx"), MS_ERR_INVALID_ARGUMENT);
    // The language preference is cleared before the class changes. Otherwise it could explain the
    // result of the next lookup by itself.
    ASSERT_EQ(VellumKit_set_language(&state, nullptr), MS_NO_ERR);
    ASSERT_EQ(VellumKit_set_font_class(&state, "Sans"), MS_NO_ERR);
    ASSERT_EQ(VellumKit_map_char(&state, 'a', &glyph, &component), MS_NO_ERR);
    // Sans is the first and only entry of this class but still reports 1, so a component number is
    // the font's index in the whole map and not its place in the class.
    EXPECT_EQ(component, 1);
    // Class names are compared with case.
    EXPECT_EQ(VellumKit_set_font_class(&state, "sans"), MS_ERR_INVALID_ARGUMENT);
    // With two fonts the valid indexes are 0 and 1.
    EXPECT_EQ(VellumKit_set_component_font(&state, 2), MS_ERR_INVALID_ARGUMENT);
}

TEST_F(Kit, KerningInFontUnits)
{
    init();
    ASSERT_EQ(Vellumkit_set_font(&state, sans.data(), std::uint32_t(sans.size())), MS_NO_ERR);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, sans.data(), FT_Long(sans.size()), 0, &face), 0);
    const FT_UInt a = FT_Get_Char_Index(face, 'A'), v = FT_Get_Char_Index(face, 'V');
    FT_Vector expected{};
    // The unscaled mode gives font units. The kit has no scale set in this test, so its kerning
    // must not need one.
    FT_Get_Kerning(face, a, v, FT_KERNING_UNSCALED, &expected);
    std::int32_t k = 1;
    ASSERT_EQ(VellumKit_get_kerning(&state, std::uint16_t(a), std::uint16_t(v), &k), MS_NO_ERR);
    EXPECT_EQ(k, expected.x);
    // Without this the comparison above would also pass for a pair that has no kerning at all.
    EXPECT_NE(k, 0);
    std::uint16_t upem = 0;
    ASSERT_EQ(VellumKit_get_units_per_em(&state, &upem), MS_NO_ERR);
    EXPECT_EQ(upem, 2048);
    FT_Done_Face(face);
}

TEST_F(Kit, GlyphCacheOnlyFrom32Bytes)
{
    // One byte below the limit: init and rendering work as usual, and only storing into the cache
    // fails.
    init(31);
    ASSERT_EQ(Vellumkit_set_font(&state, mono.data(), std::uint32_t(mono.size())), MS_NO_ERR);
    Vellumkit_set_scale(&state, 20, 20);
    MsGlyphMap *map = nullptr;
    ASSERT_EQ(VellumKit_get_graymap(&state, 40, 8, &map), MS_NO_ERR);
    EXPECT_EQ(VellumKit_put_cacheEntry(&state, 40, map), MS_ERR_CACHE_PUT);
    VellumKit_free_glyph(&state, map);
    VellumKit_exit(&state);

    // The counter is cleared just before init, so the 1 below is the cache allocation made by init
    // itself.
    oruMallocCalls = 0;
    init(4096);
    EXPECT_EQ(oruMallocCalls, 1);
    ASSERT_EQ(Vellumkit_set_font(&state, mono.data(), std::uint32_t(mono.size())), MS_NO_ERR);
    Vellumkit_set_scale(&state, 20, 20);
    ASSERT_EQ(VellumKit_get_graymap(&state, 40, 8, &map), MS_NO_ERR);
    MsGlyphMap *cached = nullptr;
    ASSERT_EQ(VellumKit_get_cacheEntry(&state, 40, 8, &cached), MS_NO_ERR);
    // A miss is reported as success with a null pointer, so callers have to test the pointer and
    // not the return code.
    EXPECT_EQ(cached, nullptr);
    ASSERT_EQ(VellumKit_put_cacheEntry(&state, 40, map), MS_NO_ERR);
    EXPECT_EQ(VellumKit_put_cacheEntry(&state, 40, map), MS_ERR_GLYPH_ALREADY_IN_CACHE);
    ASSERT_EQ(VellumKit_get_cacheEntry(&state, 40, 8, &cached), MS_NO_ERR);
    ASSERT_NE(cached, nullptr);
    // The entry is compared by content, because the lookup may hand out an object other than the
    // one stored. It is released like a rendered glyph.
    EXPECT_EQ(cached->rows, map->rows);
    EXPECT_EQ(std::memcmp(cached->bits, map->bits, std::size_t(map->rows) * map->bytesPerRow), 0);
    // Another scale is another entry.
    Vellumkit_set_scale(&state, 21, 21);
    MsGlyphMap *other = nullptr;
    ASSERT_EQ(VellumKit_get_cacheEntry(&state, 40, 8, &other), MS_NO_ERR);
    EXPECT_EQ(other, nullptr);
    VellumKit_free_glyph(&state, cached);

    // A prefill entry; one made for other rows is refused.
    MsCacheKey key{0, 41, 20, 8, 4, 0};
    // The key names the glyph and its scale, so the entry can be added while the kit is set to
    // another scale. The record describes the eight bytes in rows.
    const MsGlyphRecord record{1, 10, 12 << 16, 0, 4, 2, 4, 8};
    const std::uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(VellumKit_add_cacheEntry(&state, &key, &record, rows), MS_NO_ERR);
    EXPECT_EQ(VellumKit_add_cacheEntry(&state, &key, &record, rows), MS_ERR_GLYPH_ALREADY_IN_CACHE);
    key.rowAlignment = 8;
    // This kit was set up with a row alignment of 4, so the changed key is a mismatch and not just
    // another entry.
    EXPECT_EQ(VellumKit_add_cacheEntry(&state, &key, &record, rows), MS_ERR_CONFIG_MISMATCH);
    // Lookups use the current scale, still 21 from above, so it returns to 20 before the prefilled
    // glyph is asked for.
    Vellumkit_set_scale(&state, 20, 20);
    ASSERT_EQ(VellumKit_get_cacheEntry(&state, 41, 8, &cached), MS_NO_ERR);
    ASSERT_NE(cached, nullptr);
    // The last of the eight bytes shows that the rows were taken over to their end.
    EXPECT_EQ(cached->bits[7], 8);
    VellumKit_free_glyph(&state, cached);
    VellumKit_free_glyph(&state, map);

    // In the caller's block: no oru_malloc.
    VellumKit_exit(&state);
    std::vector<std::uint8_t> block(4096);
    oruMallocCalls = 0;
    init(4096, block.data());
    EXPECT_EQ(oruMallocCalls, 0);
}

TEST_F(Kit, HeapBlockBoundsWhatTheKitHandsOut)
{
    // Static, because TearDown calls VellumKit_exit after the locals of the test body are gone,
    // and the kit still uses this memory then.
    alignas(8) static std::uint8_t heap[2048];
    VellumKitConfig config{heap, sizeof heap, nullptr, 0, 1};
    ASSERT_EQ(VellumKit_init(&state, &config), MS_NO_ERR);
    ASSERT_EQ(Vellumkit_set_font(&state, mono.data(), std::uint32_t(mono.size())), MS_NO_ERR);
    Vellumkit_set_scale(&state, 20, 20);
    MsGlyphMap *a = nullptr, *b = nullptr;
    ASSERT_EQ(VellumKit_get_graymap(&state, 40, 8, &a), MS_NO_ERR);
    EXPECT_GE(reinterpret_cast<std::uint8_t *>(a), heap);
    EXPECT_LT(reinterpret_cast<std::uint8_t *>(a), heap + sizeof heap);
    Vellumkit_set_scale(&state, 200, 200);
    // Ten times the size in both directions means about a hundred times the pixels, which 2048
    // bytes cannot hold. The request fails, and the kit does not turn to another allocator.
    EXPECT_EQ(VellumKit_get_graymap(&state, 40, 8, &b), MS_ERR_MALLOC_FAIL);
    VellumKit_free_glyph(&state, a);
    Vellumkit_set_scale(&state, 20, 20);
    ASSERT_EQ(VellumKit_get_graymap(&state, 40, 8, &b), MS_NO_ERR);
    // The same address also shows that the failed request left nothing behind in the heap.
    EXPECT_EQ(a, b); // the freed space is used again
    VellumKit_free_glyph(&state, b);
}

TEST_F(Kit, RefusesCorruptContainersAndCubicFonts)
{
    init();
    auto map = packMap({{"Mono", {kDir + "DejaVuSansMono.ttf"}}});
    struct Corruption {
        const char *name;
        std::size_t at;
        std::uint32_t value;
    };
    // Each entry overwrites one 32-bit field of a good container, low byte first. Some values
    // defeat a range check done in 32 bits: a font offset of 0xFFFFFF00 plus a size above 0x100
    // wraps to a small number that looks valid.
    const Corruption cases[] = {
        {"total size", 8, 12345},
        {"font count", 12, 0x40000000},
        {"font offset", 24, 0xFFFFFF00},
        {"font size", 28, 0x7FFFFFFF},
        {"class name", 32, 0xFFFFFFF0},
        {"component list", 40, 0xFFFFFFF0},
        {"component count", 36, 0x3FFFFFFF},
        {"version", 4, 2},
    };
    for (const Corruption &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized, so that the sanitizer sees any read outside it.
        std::vector<std::uint8_t> bad(map);
        for (int i = 0; i < 4; ++i)
            bad[c.at + std::size_t(i)] = std::uint8_t(c.value >> (8 * i));
        EXPECT_EQ(Vellumkit_set_font(&state, bad.data(), std::uint32_t(bad.size())), MS_ERR_INVALID_FONTMAP);
        EXPECT_FALSE(VellumKit_is_fontmap(&state));
        std::uint16_t g, comp;
        // A refused container leaves the kit without a font, and lookups say so and leave the
        // container alone.
        EXPECT_EQ(VellumKit_map_char(&state, 'a', &g, &comp), MS_ERR_FONT_NOT_LOADED);
    }
    // The header still states the full size, but only 100 bytes are passed.
    std::vector<std::uint8_t> cut(map.begin(), map.begin() + 100);
    EXPECT_EQ(Vellumkit_set_font(&state, cut.data(), std::uint32_t(cut.size())), MS_ERR_INVALID_FONTMAP);
    // The OTTO tag marks a font with cubic outlines. It is refused as unsupported, so callers can
    // tell it from a damaged container.
    std::vector<std::uint8_t> cubic{'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Vellumkit_set_font(&state, cubic.data(), std::uint32_t(cubic.size())), MS_ERR_NOT_SUPPORTED);
    // The intact container still loads, so the earlier refusals leave no lasting state. It also
    // shows that the changed field was the cause of each one.
    EXPECT_EQ(Vellumkit_set_font(&state, map.data(), std::uint32_t(map.size())), MS_NO_ERR);
}

TEST_F(Kit, InjectedFailuresHitTheNextCallOnly)
{
    // The failure is armed by function name and without a state, which is what makes it usable for
    // init, where no kit exists yet.
    VellumKit_fail_next("VellumKit_init", MS_ERR_MALLOC_FAIL);
    VellumKitConfig config{nullptr, -1, nullptr, 0, 4};
    EXPECT_EQ(VellumKit_init(&state, &config), MS_ERR_MALLOC_FAIL);
    // After a failed init there is nothing behind the state, and later calls must answer with an
    // error and not follow the null pointer.
    EXPECT_EQ(state.impl, nullptr);
    std::uint16_t g, c;
    EXPECT_EQ(VellumKit_map_char(&state, 'a', &g, &c), MS_ERR_FONT_NOT_LOADED);
    // The same configuration now works, so the injected failure was used up by one call.
    EXPECT_EQ(VellumKit_init(&state, &config), MS_NO_ERR);
    ASSERT_EQ(Vellumkit_set_font(&state, mono.data(), std::uint32_t(mono.size())), MS_NO_ERR);
    VellumKit_fail_next("VellumKit_map_char", 503);
    // The injected code comes back unchanged, even though it is a plain number and not one of the
    // named errors.
    EXPECT_EQ(VellumKit_map_char(&state, 'a', &g, &c), 503);
    EXPECT_EQ(VellumKit_map_char(&state, 'a', &g, &c), MS_NO_ERR);
}

} // namespace
