// The font engine over the kit stand-in, against FreeType's own answers.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/text/fontengineember.h"
#include "tests/runtime/text/embertestsupport.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::EmberState;
using Private::FontEngineEmber;
using Private::fromMiFixed;

class EmberEngine : public ::testing::Test
{
protected:
    // The platform is one shared instance, so its console and call log have to be cleared of what
    // earlier tests left. The threadsafe style starts a death test's child as a fresh process that
    // runs the test again up to the dying statement.
    void SetUp() override
    {
        TestPlatform::instance().reset();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    const std::string &console() { return TestPlatform::instance().console(); }
    void clearConsole() { TestPlatform::instance().clearConsole(); }
};

// Converts 16.16 fixed point to 64ths of a pixel, that is, divides by 1024: 0x18000 is 1.5 and
// gives 96. The fraction is cut towards zero on both sides, so -0x103FF, about -64.999, gives -64
// and not -65.
TEST_F(EmberEngine, FromMiFixedTruncatesThroughFloat)
{
    EXPECT_EQ(fromMiFixed(0x18000), 96);
    EXPECT_EQ(fromMiFixed(-0x8000), -32);
    EXPECT_EQ(fromMiFixed(0x10400), 65); // 65.0
    EXPECT_EQ(fromMiFixed(0x103FF), 64); // 64.98 truncated
    EXPECT_EQ(fromMiFixed(-0x103FF), -64);
    EXPECT_EQ(fromMiFixed(0), 0);
}

TEST_F(EmberEngine, ErrorTexts)
{
    // The last three rows are codes without a text of their own, one below the first range, one
    // between two ranges and one negative; they share the fallback text.
    const std::pair<int, const char *> texts[] = {
        {0, "NO_ERR"},
        {101, "ERR_MALLOC_FAIL"},
        {102, "ERR_BLOCK_GRANULARITY"},
        {103, "ERR_BLOCK_SIZE"},
        {104, "ERR_BLOCK_BEFORE_FIRST"},
        {105, "ERR_BLOCK_AFTER_LAST"},
        {106, "ERR_BLOCK_DAMAGED"},
        {107, "ERR_BLOCK_IS_FREE"},
        {201, "ERR_FILE_CREATE"},
        {202, "ERR_FILE_OPEN"},
        {203, "ERR_FILE_CLOSE"},
        {204, "ERR_FILE_SEEK"},
        {205, "ERR_FILE_TELL"},
        {206, "ERR_FILE_READ"},
        {207, "ERR_FILE_WRITE"},
        {401, "ERR_FONT_IN_USE"},
        {402, "ERR_FONT_NOT_LOADED"},
        {403, "ERR_SCALE_NOT_SET"},
        {404, "ERR_MAXP_TABLE"},
        {501, "ERR_NOT_SUPPORTED"},
        {502, "ERR_INSUFFICIENT_HEAP_SIZE"},
        {503, "ERR_CMAP_FAIL"},
        {504, "ERR_INVALID_ARGUMENT"},
        {505, "ERR_INVALID_RENDER_MODE"},
        {506, "ERR_BAD_GLYPH_INDEX"},
        {507, "ERR_TABLE_NOT_FOUND"},
        {508, "ERR_INVALID_FONTMAP"},
        {509, "ERR_INVALID_FONT_UPDATE"},
        {510, "ERR_CMAP_CACHE"},
        {511, "ERR_ADVANCE_CACHE"},
        {512, "ERR_CACHE_PUT"},
        {513, "ERR_GLYPH_ALREADY_IN_CACHE"},
        {514, "ERR_CONFIG_MISMATCH"},
        {1, "unknown error code"},
        {400, "unknown error code"},
        {-5, "unknown error code"},
    };
    for (const auto &[code, text] : texts)
        EXPECT_STREQ(EmberState::errorString(code), text) << code;
    // printError puts the step's name in front and adds the line end itself.
    EmberState::printError("VellumKit_x", 999);
    EXPECT_EQ(console(), "VellumKit_x error: unknown error code\n");
}

TEST_F(EmberEngine, SingleTrueTypeContainerIsNoFontMap)
{
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    EXPECT_FALSE(kit.state.isFontmap());
    // Class 3 would be an error in a font map without that class; here the empty console shows
    // that the class was never selected.
    const FontEngineEmber engine = kit.engine(20, 8, 3); // no class lookup without a map
    EXPECT_NE(engine.glyphIndex('a'), 0);
    EXPECT_EQ(console(), "");
    EmberFixture map(packFontMap({{"Sans", {kDejaVu + "DejaVuSans.ttf"}}}));
    EXPECT_TRUE(map.state.isFontmap());
}

// A glyph index carries the component font in its upper 16 bits and that font's own glyph number
// in the lower 16. Kerning tables belong to one font, so a pair with different upper halves has
// none.
TEST_F(EmberEngine, KerningAcrossComponentFontsIsZero)
{
    FreeTypeFace mono(kDejaVu + "DejaVuSansMono.ttf", 20), sans(kDejaVu + "DejaVuSans.ttf", 20);
    // Asks FreeType which letters are missing from the first font and present in the second, so
    // the test doesn't depend on the coverage of the installed font version.
    std::vector<std::uint32_t> hebrew;
    for (std::uint32_t c = 0x5D0; c <= 0x5EA; ++c)
        if (!FT_Get_Char_Index(mono.face, c) && FT_Get_Char_Index(sans.face, c))
            hebrew.push_back(c);
    ASSERT_GE(hebrew.size(), 2u);

    EmberFixture kit(packFontMap({{"Mono then Sans", {kDejaVu + "DejaVuSansMono.ttf", kDejaVu + "DejaVuSans.ttf"}}}));
    const FontEngineEmber engine = kit.engine(20, 8);
    const std::int32_t latin = engine.glyphIndex('A');
    const std::int32_t alef = engine.glyphIndex(hebrew[0]);
    EXPECT_EQ(latin >> 16, 0);
    EXPECT_EQ(alef >> 16, 1);
    // The lower half is the number within DejaVu Sans, not a number within the whole class.
    EXPECT_EQ(alef & 0xFFFF, std::int32_t(FT_Get_Char_Index(sans.face, hebrew[0])));
    EXPECT_EQ(engine.fontIndex(alef), 1);
    EXPECT_EQ(engine.kerning(latin, alef), 0);
    EXPECT_EQ(engine.kerning(alef, latin), 0);

    // Within one component: FreeType's kerning in font units, scaled.
    EmberFixture single(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const FontEngineEmber s = single.engine(20, 8);
    const std::int32_t a = s.glyphIndex('A'), v = s.glyphIndex('V');
    FT_Vector units{};
    FT_Get_Kerning(sans.face, FT_UInt(a), FT_UInt(v), FT_KERNING_UNSCALED, &units);
    // Makes sure the pair is kerned at all; with 0 units the next comparison would prove nothing.
    ASSERT_NE(units.x, 0);
    // The scale is pixels per font unit in 16.16. With 2048 units per em, for example, it is (20
    // << 16) / 2048 = 640, so -100 units become -64000 and then -62 in 64ths, cut towards zero.
    EXPECT_EQ(s.kerning(a, v), fromMiFixed(long(units.x * ((20LL << 16) / sans.face->units_per_EM))));
    EXPECT_LT(s.kerning(a, v), 0);
}

TEST_F(EmberEngine, CharacterInNoComponentDrawsGlyphZero)
{
    EmberFixture kit(packFontMap({{"Mono then Sans", {kDejaVu + "DejaVuSansMono.ttf", kDejaVu + "DejaVuSans.ttf"}}}));
    const FontEngineEmber engine = kit.engine(20, 8);
    // A private use character that neither font maps, so the lookup runs through both components.
    // The result 0 has component 0 in its upper half, which is why the first font's glyph 0 is
    // expected below.
    const std::int32_t glyph = engine.glyphIndex(0x10FFFD);
    EXPECT_EQ(glyph, 0);
    void *native = nullptr;
    const Private::AlphaMap map = engine.alphaMapForGlyph(glyph, &native);
    ASSERT_NE(map.data, nullptr);
    FreeTypeFace mono(kDejaVu + "DejaVuSansMono.ttf", 20);
    FT_Load_Glyph(mono.face, 0, FT_LOAD_DEFAULT);
    FT_Render_Glyph(mono.face->glyph, FT_RENDER_MODE_NORMAL);
    EXPECT_EQ(map.height, int(mono.face->glyph->bitmap.rows));
    EXPECT_GT(map.height, 0);
    // Rows are compared over the bitmap's own width, because the engine's rows may be padded. At 8
    // bits a pixel is one byte, so map.width is also the step from row to row.
    for (unsigned r = 0; r < mono.face->glyph->bitmap.rows; ++r)
        EXPECT_EQ(std::memcmp(map.data + r * unsigned(map.width),
                              mono.face->glyph->bitmap.buffer + r * unsigned(mono.face->glyph->bitmap.pitch),
                              mono.face->glyph->bitmap.width),
                  0);
    // The native handle from alphaMapForGlyph has to be given back to the engine, after the last
    // use of map.data.
    engine.freeNativeData(native);
}

struct RenderCase {
    int pixels;
    int bits;
};

TEST_F(EmberEngine, MapsAndMetricsOfHelloWorldAreFreeTypes)
{
    // Rows of glyph maps are padded to a multiple of this many bytes; the stride expected below
    // rests on it.
    TestPlatform::configuration().glyphStrideAlignment = 16;
    for (const RenderCase c : {RenderCase{20, 8}, RenderCase{30, 1}}) {
        SCOPED_TRACE(c.pixels);
        EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
        const FontEngineEmber engine = kit.engine(std::uint16_t(c.pixels), std::uint8_t(c.bits));
        FreeTypeFace ft(kDejaVu + "DejaVuSans.ttf", c.pixels);
        // FreeType has to hint for the same target as it renders: the mono target changes the
        // outline itself, so a mismatch would give other pixels at 1 bit.
        const FT_Int32 load = c.bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT;
        const FT_Render_Mode mode = c.bits == 1 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
        for (char ch : std::string("Hello, world")) {
            SCOPED_TRACE(ch);
            const std::int32_t glyph = engine.glyphIndex(std::uint8_t(ch));
            // One font alone is component 0, so the engine's index equals FreeType's without
            // masking.
            ASSERT_EQ(glyph, std::int32_t(FT_Get_Char_Index(ft.face, std::uint8_t(ch))));
            FT_Load_Glyph(ft.face, FT_UInt(glyph), load);
            FT_Render_Glyph(ft.face->glyph, mode);
            const FT_GlyphSlot slot = ft.face->glyph;
            const FT_Bitmap &b = slot->bitmap;

            // Drops the calls made so far, so the log holds just what fetching this one map does.
            TestPlatform::instance().clearCalls();
            void *native = nullptr;
            const Private::AlphaMap map = engine.alphaMapForGlyph(glyph, &native);
            // Bytes that hold the pixels of a row, then the same rounded up to 16. A glyph 17
            // pixels wide takes 17 bytes and a stride of 32 at 8 bits, but 3 bytes and a stride of
            // 16 at 1 bit.
            const unsigned packed = (b.width * unsigned(c.bits) + 7) / 8;
            const unsigned stride = (packed + 15) / 16 * 16;
            EXPECT_EQ(map.bitsPerPixel, c.bits);
            EXPECT_EQ(map.height, int(b.rows));
            // The map's width is the padded row in pixels, so a stride of 16 at 1 bit means 128.
            // The right margin tells the padding apart from the glyph: 128 - 17 = 111.
            EXPECT_EQ(map.width, int(c.bits == 8 ? stride : stride * 8));
            EXPECT_EQ(map.rightMargin(), map.width - int(b.width));
            EXPECT_EQ(map.stride(), int(stride));
            // A space has no rows, so there is neither data to compare nor a flush to expect.
            if (b.rows) {
                ASSERT_NE(map.data, nullptr);
                for (unsigned r = 0; r < b.rows; ++r)
                    EXPECT_EQ(std::memcmp(map.data + r * stride, b.buffer + r * unsigned(b.pitch), packed), 0) << r;
                // The rows as they lie: rows x bytes per row.
                EXPECT_EQ(TestPlatform::instance().calls(),
                          std::vector<std::string>{"flushCachesForAsyncRead " + std::to_string(b.rows * stride)});
            }
            // Handing a null handle to freeNativeData is fatal, so a glyph without one must skip
            // the call.
            if (native)
                engine.freeNativeData(native);

            const Private::glyph_metrics_t m = engine.boundingBox(glyph);
            // FreeType gives the bitmap's position in whole pixels with y upwards; the engine
            // wants 64ths with y downwards, hence the minus on the top.
            EXPECT_EQ(m.x, 64 * slot->bitmap_left);
            EXPECT_EQ(m.y, -64 * slot->bitmap_top);
            EXPECT_EQ(m.width, 64 * int(b.width));
            EXPECT_EQ(m.height, 64 * int(b.rows));
            EXPECT_EQ(m.xoff, slot->advance.x);
            // The advance is cut to whole pixels while xoff keeps its fraction: 731 would give 11
            // pixels, so 704.
            EXPECT_EQ(engine.advanceForGlyph(glyph), 64 * (slot->advance.x >> 6));
        }
        const Private::FontMetrics fm = engine.fontMetrics(engine.glyphIndex('H'));
        // Both are rounded to the nearest pixel. FreeType's descender is negative below the
        // baseline, so its sign is turned before rounding: -302 gives (302 + 32) >> 6 = 5.
        EXPECT_EQ(fm.ascent, (ft.face->size->metrics.ascender + 32) >> 6);
        EXPECT_EQ(fm.descent, (-ft.face->size->metrics.descender + 32) >> 6);
        EXPECT_EQ(console(), "");
    }
}

// FreeType's outline of the glyph as the engine's path: relative to the
// box, y flipped.
struct ExpectedPath {
    // One entry per segment: 1 starts a contour, 2 is a line and 3 a quadratic curve. The first
    // two use one x, y pair of coordinates, a curve uses two, the control point before the end
    // point.
    std::vector<std::uint8_t> types;
    std::vector<float> coordinates;
};

// Leaves the glyph loaded in face->glyph; the caller reads the box from that same slot afterwards.
// FT_LOAD_NO_BITMAP makes sure the slot holds an outline and not an embedded bitmap.
ExpectedPath freeTypePath(FT_Face face, FT_UInt glyph)
{
    FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_DEFAULT);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    struct Walk {
        ExpectedPath path;
        // The box's corner in whole pixels: xMin rounded down and yMax rounded up. A yMax of 930,
        // or 14.53 pixels, gives (930 * 1024 + 65535) >> 16 = 15.
        float left, top;
        // Turns 64ths into pixels measured from that corner, y downwards. With left 1 and top 15,
        // the point (100, 896) becomes (0.5625, 1).
        void point(const FT_Vector *v)
        {
            path.coordinates.push_back(float(v->x) / 64.f - left);
            path.coordinates.push_back(top - float(v->y) / 64.f);
        }
    } walk{{}, float(box.yMin >= 0 ? box.xMin >> 6 : box.xMin >> 6), float((box.yMax * 1024 + 0xFFFF) >> 16)};
    // FreeType takes plain function pointers, so the lambdas capture nothing and reach the Walk
    // through the user pointer w. Returning 0 carries on. The cubic callback returns 1, which
    // stops the walk: TrueType outlines have quadratic curves only.
    const FT_Outline_Funcs funcs{[](const FT_Vector *to, void *w) {
                                     static_cast<Walk *>(w)->path.types.push_back(1);
                                     static_cast<Walk *>(w)->point(to);
                                     return 0;
                                 },
                                 [](const FT_Vector *to, void *w) {
                                     static_cast<Walk *>(w)->path.types.push_back(2);
                                     static_cast<Walk *>(w)->point(to);
                                     return 0;
                                 },
                                 [](const FT_Vector *control, const FT_Vector *to, void *w) {
                                     static_cast<Walk *>(w)->path.types.push_back(3);
                                     static_cast<Walk *>(w)->point(control);
                                     static_cast<Walk *>(w)->point(to);
                                     return 0;
                                 },
                                 [](const FT_Vector *, const FT_Vector *, const FT_Vector *, void *) { return 1; },
                                 0,
                                 0};
    // Calls the functions contour by contour with &walk as their w.
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
    return walk.path;
}

TEST_F(EmberEngine, PathDataIsFreeTypesOutlineFlipped)
{
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    // Set in the shared state, not in the engine, so it holds for all engines made from this
    // fixture.
    kit.state.outlineMode = 1;
    const FontEngineEmber engine = kit.engine(20, 8);
    EXPECT_TRUE(engine.usePathData());
    FreeTypeFace ft(kDejaVu + "DejaVuSans.ttf", 20);
    for (char ch : std::string("Hg&")) {
        SCOPED_TRACE(ch);
        const std::int32_t glyph = engine.glyphIndex(std::uint8_t(ch));
        Private::glyph_metrics_t metrics;
        const PlatformInterface::PathData path = engine.pathData(glyph, &metrics);
        const ExpectedPath expected = freeTypePath(ft.face, FT_UInt(glyph));
        // Checked before the contents, so that a wrong count is reported as such; the coordinate
        // count below also bounds the loop.
        ASSERT_EQ(path.segmentCount, expected.types.size());
        EXPECT_EQ(std::vector<std::uint8_t>(path.segments, path.segments + path.segmentCount), expected.types);
        ASSERT_EQ(path.coordinateCount, expected.coordinates.size());
        for (std::size_t i = 0; i < expected.coordinates.size(); ++i)
            EXPECT_FLOAT_EQ(path.coordinates[i], expected.coordinates[i]) << i;
        // Still the glyph that freeTypePath loaded, so no second load is needed.
        FT_BBox box;
        FT_Outline_Get_CBox(&ft.face->glyph->outline, &box);
        EXPECT_EQ(metrics.x, 64 * (box.xMin >> 6));
        // The metrics start one pixel above the rounded top that the path is measured from: with a
        // top of 15, y is 64 * -16 = -1024.
        EXPECT_EQ(metrics.y, 64 * (-1 - ((box.yMax * 1024 + 0xFFFF) >> 16)));
        // In outline mode boundingBox must give the metrics that pathData gives, or measuring and
        // drawing would disagree.
        EXPECT_EQ(metrics, engine.boundingBox(glyph));
    }
    // A space has no outline points: an empty path.
    Private::glyph_metrics_t metrics;
    EXPECT_EQ(engine.pathData(engine.glyphIndex(' '), &metrics).segmentCount, 0u);
}

// Engines of one fixture share one kit state, and with it the selected scale and font. Each
// pathData call therefore has to select its own before it reads the outline.
TEST_F(EmberEngine, PathDataSelectsItsOwnScaleAndFontFirst)
{
    EmberFixture kit(packFontMap({{"Mono then Sans", {kDejaVu + "DejaVuSansMono.ttf", kDejaVu + "DejaVuSans.ttf"}}}));
    kit.state.outlineMode = 1;
    const FontEngineEmber small = kit.engine(20, 8), large = kit.engine(40, 8);
    const std::int32_t a = small.glyphIndex('a');
    Private::glyph_metrics_t m1, m2;
    const PlatformInterface::PathData p1 = small.pathData(a, &m1);
    // Copied, because the next path is written to the same coordinate buffer of the state.
    const std::vector<float> first(p1.coordinates, p1.coordinates + p1.coordinateCount);
    // Another engine selects its scale and another component font.
    large.glyphIndex(0x2C65);
    // Without a new selection this outline would come back at 40 pixels or from the wrong
    // component.
    const PlatformInterface::PathData p2 = small.pathData(a, &m2);
    EXPECT_EQ(std::vector<float>(p2.coordinates, p2.coordinates + p2.coordinateCount), first);
    EXPECT_EQ(m1, m2);
}

TEST_F(EmberEngine, ThreeClassesGiveThreeOutlines)
{
    EmberFixture kit(packFontMap({{"DejaVu Sans", {kDejaVu + "DejaVuSans.ttf"}},
                                  {"DejaVu Sans Bold", {kDejaVu + "DejaVuSans-Bold.ttf"}},
                                  {"DejaVu Serif", {kDejaVu + "DejaVuSerif.ttf"}}}));
    kit.state.outlineMode = 1;
    std::vector<std::vector<float>> outlines;
    // The class number is the position in the list given to packFontMap.
    for (std::int16_t fontClass = 0; fontClass < 3; ++fontClass) {
        const FontEngineEmber engine = kit.engine(20, 8, fontClass);
        Private::glyph_metrics_t m;
        const PlatformInterface::PathData p = engine.pathData(engine.glyphIndex('a'), &m);
        // Two empty outlines would be equal for the wrong reason, so an empty one stops the test
        // here.
        ASSERT_GT(p.coordinateCount, 0u);
        // A copy again, since the three engines write to one buffer.
        outlines.emplace_back(p.coordinates, p.coordinates + p.coordinateCount);
    }
    EXPECT_NE(outlines[0], outlines[1]);
    EXPECT_NE(outlines[1], outlines[2]);
    EXPECT_NE(outlines[0], outlines[2]);
    EXPECT_EQ(console(), "");
}

// Initialisation runs on first use. If it fails, later calls don't try again: they go on to the
// kit, which answers 402 each time, and the engine turns that into zero or empty results.
TEST_F(EmberEngine, FailedInitialisationIsLoggedOnceThenTheKitAnswers402)
{
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    // Makes the next call of the named kit function fail with this code; one queued failure serves
    // one call.
    VellumKit_fail_next("VellumKit_init", 101);
    const FontEngineEmber engine = kit.engine(20, 8);
    EXPECT_EQ(engine.glyphIndex('H'), 0);
    // The order shows the path of a lookup: initialise, select the scale, then map the character.
    EXPECT_EQ(console(), "VellumKit_init error: ERR_MALLOC_FAIL\n"
                         "Vellumkit_set_scale error: ERR_FONT_NOT_LOADED\n"
                         "VellumKit_map_char error: ERR_FONT_NOT_LOADED\n");
    clearConsole();
    const Private::FontMetrics m = engine.fontMetrics(0);
    EXPECT_EQ(m.ascent + m.descent + m.leading, 0);
    void *native = nullptr;
    EXPECT_EQ(engine.alphaMapForGlyph(1, &native).data, nullptr);
    EXPECT_EQ(native, nullptr);
    // Logs the failed scale selection but not its own failure, so it adds one line below where the
    // other three calls add two each.
    EXPECT_EQ(engine.advanceForGlyph(1), 0);
    EXPECT_FALSE(engine.boundingBox(1).hasMetrics());
    EXPECT_EQ(console(), "Vellumkit_set_scale error: ERR_FONT_NOT_LOADED\n"
                         "VellumKit_get_font_metrics error: ERR_FONT_NOT_LOADED\n"
                         "Vellumkit_set_scale error: ERR_FONT_NOT_LOADED\n"
                         "VellumKit_get_graymap error: ERR_FONT_NOT_LOADED\n"
                         "Vellumkit_set_scale error: ERR_FONT_NOT_LOADED\n"
                         "Vellumkit_set_scale error: ERR_FONT_NOT_LOADED\n"
                         "VellumKit_get_graymap error: ERR_FONT_NOT_LOADED\n");
    // The kit state exists: isFontmap answers instead of halting.
    EXPECT_FALSE(kit.state.isFontmap());
}

TEST_F(EmberEngine, CorruptContainerFailsSetFontWithItsCode)
{
    std::vector<std::uint8_t> map = packFontMap({{"Sans", {kDejaVu + "DejaVuSans.ttf"}}});
    // Sets the lowest and the highest byte of the four. Whichever byte order is used, the offset
    // is then at least 0xFF000000, far beyond the container.
    map[24] = 0xFF; // the font's offset points past the end
    map[27] = 0xFF;
    EmberFixture kit(map);
    // state() gives null when a set-up step fails, and the console names that step.
    EXPECT_EQ(kit.state.state(), nullptr);
    EXPECT_EQ(console(), "Vellumkit_set_font error: ERR_INVALID_FONTMAP\n");
}

TEST_F(EmberEngine, LanguageFallbackAndClassFailureLines)
{
    EmberFixture kit(
        packFontMap({{"Sans", {kDejaVu + "DejaVuSans.ttf"}}}, {{"he", kDejaVu + "DejaVuSans.ttf"}, {"en", ""}}));
    const FontEngineEmber engine = kit.engine(20, 8);
    // Initialises the kit first, so the failure queued next meets the engine's own selection and
    // not the set-up.
    kit.state.state();
    VellumKit_fail_next("VellumKit_set_language", 509);
    // glyphIndex runs first, as the argument, and uses up the queued failure. The fallback then
    // succeeds, so advanceForGlyph adds no lines of its own.
    engine.advanceForGlyph(engine.glyphIndex('a') + 0);
    EXPECT_EQ(console(), "VellumKit_set_language() error: ERR_INVALID_FONT_UPDATE\n"
                         "languages defined in the fontmap are: he, en\n"
                         "fallback to font selection independent of language\n");
    clearConsole();
    // Failures for one function are used in the order they are queued: 509 hits the selection by
    // language, 504 the fallback call after it. The fallback's failure is logged without the
    // brackets, which tells the two apart.
    VellumKit_fail_next("VellumKit_set_language", 509);
    VellumKit_fail_next("VellumKit_set_language", 504);
    engine.fontMetrics(0);
    EXPECT_EQ(console(), "VellumKit_set_language() error: ERR_INVALID_FONT_UPDATE\n"
                         "languages defined in the fontmap are: he, en\n"
                         "fallback to font selection independent of language\n"
                         "VellumKit_set_language error: ERR_INVALID_ARGUMENT\n");
    clearConsole();
    // The map has a single class, number 0. Making the engine is silent; the error appears once a
    // call has to select the class.
    const FontEngineEmber noSuchClass = kit.engine(20, 8, 4);
    noSuchClass.advanceForGlyph(1);
    EXPECT_EQ(console(), "VellumKit_set_font_class(\"\") error: ERR_INVALID_ARGUMENT\n");
    clearConsole();
    VellumKit_fail_next("VellumKit_get_kerning", 506);
    EXPECT_EQ(engine.kerning(1, 2), 0);
    // A failed kerning is logged, a failed advance is not; both give 0. The console below
    // therefore has one line although two calls failed.
    VellumKit_fail_next("VellumKit_get_advance", 403);
    EXPECT_EQ(engine.advanceForGlyph(1), 0);
    EXPECT_EQ(console(), "VellumKit_get_kerning error: ERR_BAD_GLYPH_INDEX\n");
}

// Calls that use the kit are framed by an acquire and a release of the memory blocks the state
// allocated. A block that wasn't allocated must not appear in the log.
TEST_F(EmberEngine, MemoryLockerBracketsOnlyTheBlocksThatExist)
{
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    // Asks for a heap block but no cache block, so one of the two pointers stays null.
    kit.state.allocateHeap = 1;
    kit.state.heapSize = 1 << 16;
    kit.state.state();
    ASSERT_NE(kit.state.heapBlock, nullptr);
    EXPECT_EQ(kit.state.cacheBlock, nullptr);
    TestPlatform &platform = TestPlatform::instance();
    // Switched on after the set-up, so the ranges recorded belong to the engine's calls alone.
    platform.setRecordMemoryRanges(true);
    platform.clearCalls();
    const FontEngineEmber engine = kit.engine(20, 8);
    // Neither call needs the kit: the first reads the engine's own setting, the second just shifts
    // its argument, 0x30005 >> 16 = 3. So no block is acquired.
    engine.bitsPerPixel();
    engine.fontIndex(0x30005);
    EXPECT_TRUE(platform.calls().empty());
    engine.advanceForGlyph(3);
    // The log names a block by its address in decimal, followed by the range: 0 to 65536, the 1 <<
    // 16 bytes asked for above.
    const std::string block = std::to_string(reinterpret_cast<std::uintptr_t>(kit.state.heapBlock));
    EXPECT_EQ(platform.calls(),
              (std::vector<std::string>{"acquire " + block + " 0 65536", "release " + block + " 0 65536"}));
    platform.setRecordMemoryRanges(false);
    EXPECT_EQ(engine.fontIndex(0x30005), 3);
    EXPECT_EQ(engine.placeholderGlyphIndex(), 0);
    EXPECT_TRUE(engine.needsSyncAfterBlend());
    const Private::FontMargins margins = engine.defaultMargins();
    EXPECT_EQ(margins.left + margins.right + margins.top + margins.bottom, 0);
}

TEST_F(EmberEngine, PrefillPutsGlyphsInTheCacheInlineOrFromTheStaticTextData)
{
    // With rows padded to 4 bytes, the glyphs made below, 3 pixels wide, take 4 bytes per row.
    TestPlatform::configuration().glyphStrideAlignment = 4;
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    kit.state.cacheSize = 4096;
    kit.state.allocateCache = 1;
    // Made before the prefill table is set. That works because the state reads its fields at the
    // first use and not when an engine is made.
    const FontEngineEmber engine = kit.engine(20, 8);

    // Two made-up glyphs for 'A' and 'B': one with its rows inline, one with
    // them in the static-text block.
    FreeTypeFace ft(kDejaVu + "DejaVuSans.ttf", 20);
    const std::uint32_t a = FT_Get_Char_Index(ft.face, 'A'), b = FT_Get_Char_Index(ft.face, 'B');
    std::vector<std::uint8_t> table;
    // Appends one entry as raw bytes, with its inline rows directly behind it. An offset of 0
    // means the rows follow inline; otherwise it counts bytes into the static-text block.
    auto addEntry = [&](std::uint32_t glyph, std::uint32_t rowsOffset, const std::vector<std::uint8_t> &inlineRows) {
        // The glyph, 20 pixels and 8 bits have to match what the engine asks for, or the lookup
        // would miss the entry and render the real glyph. The bitmap is 3 wide and 2 high with 4
        // bytes per row.
        Private::EmberPrefillEntry entry{{0, glyph, 20, 8, 4, 0}, {0, 2, 20 << 16, 0, 3, 2, 4, 8}, rowsOffset};
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(&entry);
        table.insert(table.end(), bytes, bytes + sizeof entry);
        table.insert(table.end(), inlineRows.begin(), inlineRows.end());
    };
    // Two rows of three pixels; the fourth byte in each is padding.
    addEntry(a, 0, {1, 2, 3, 0, 4, 5, 6, 0});
    // Offset 4 leads to the 7 in the block below.
    addEntry(b, 4, {});
    static const std::uint8_t staticText[12] = {0, 0, 0, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    Private::oru_static_text_data = staticText;
    const Private::EmberPrefill prefill{2, 1, table.data()};
    kit.state.prefill = &prefill;

    // The first use of the state allocates the cache and puts both entries in.
    ASSERT_NE(kit.state.state(), nullptr);
    EXPECT_NE(kit.state.cacheBlock, nullptr);
    // The made-up values prove that the maps come from the cache. data[5] is the second pixel of
    // the second row: 5 for 'A' and 11 for 'B', each 4 more than its first pixel.
    for (const auto &[ch, first] : {std::pair{'A', 1}, std::pair{'B', 7}}) {
        void *native = nullptr;
        const Private::AlphaMap map = engine.alphaMapForGlyph(engine.glyphIndex(std::uint8_t(ch)), &native);
        ASSERT_NE(map.data, nullptr);
        EXPECT_EQ(map.height, 2);
        EXPECT_EQ(map.width, 4);
        EXPECT_EQ(map.rightMargin(), 1);
        EXPECT_EQ(map.data[0], first);
        EXPECT_EQ(map.data[5], first + 4);
        engine.freeNativeData(native);
    }
    EXPECT_EQ(console(), "");
    // A global pointer, so it is put back for the tests that follow.
    Private::oru_static_text_data = nullptr;

    // The same entry twice: the step is named and the state is null.
    EmberFixture twice(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    twice.state.cacheSize = 4096;
    twice.state.allocateCache = 1;
    // Holds the entry for 'A' and its 8 inline bytes twice; that length is where the entry for 'B'
    // begins in table.
    std::vector<std::uint8_t> doubled;
    for (int i = 0; i < 2; ++i)
        doubled.insert(doubled.end(), table.begin(), table.begin() + long(sizeof(Private::EmberPrefillEntry) + 8));
    const Private::EmberPrefill again{2, 2, doubled.data()};
    twice.state.prefill = &again;
    EXPECT_EQ(twice.state.state(), nullptr);
    EXPECT_EQ(console(), "VellumKit_add_cacheEntry error: ERR_GLYPH_ALREADY_IN_CACHE\n");
}

// EXPECT_DEATH runs its statement in a child process, so the parent lives on with its own state.
// Fields changed for one check have to be put back before the next.
TEST_F(EmberEngine, FatalErrors)
{
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const FontEngineEmber engine = kit.engine(20, 8);
    EXPECT_DEATH(engine.freeNativeData(nullptr), fatalReport(50, 705));
    Private::glyph_metrics_t m;
    EXPECT_DEATH(Private::glyphMetricsFromOutline(nullptr, &m), fatalReport(56, 810));

    // Looked up here in the parent, which also initialises the kit, so the checks below reach
    // pathData's own conditions.
    const std::int32_t glyph = engine.glyphIndex('&');
    kit.state.outlineMode = 1;
    // Kept so that the next check fails on the coordinate buffer and not on this one again.
    std::uint8_t *segments = kit.state.segments;
    kit.state.segments = nullptr;
    EXPECT_DEATH(engine.pathData(glyph, &m), fatalReport(54, 872));
    kit.state.segments = segments;
    float *coordinates = kit.state.coordinates;
    kit.state.coordinates = nullptr;
    EXPECT_DEATH(engine.pathData(glyph, &m), fatalReport(47, 874));
    kit.state.coordinates = coordinates;
    // Takes the real count while both buffers are large enough, then offers one entry less: the
    // smallest shortage that must be noticed. The report names the count needed and the capacity.
    const std::uint32_t segmentCount = engine.pathData(glyph, &m).segmentCount;
    kit.state.segmentCapacity = std::uint16_t(segmentCount - 1);
    EXPECT_DEATH(engine.pathData(glyph, &m), fatalReport(49, 936) + " params: " + std::to_string(segmentCount) + ", " +
                                                 std::to_string(segmentCount - 1));
    // Back to the size of the fixture's segment buffer, so that the coordinates are what runs out
    // next: 10 floats are just five points.
    kit.state.segmentCapacity = 400;
    kit.state.coordinateCapacity = 10;
    EXPECT_DEATH(engine.pathData(glyph, &m), fatalReport(48, 940));

    // A second fixture, because the first is already initialised and would never reach
    // VellumKit_init again.
    EmberFixture broken(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    // Queued in the child only, so that no failure is left for later tests.
    EXPECT_DEATH(
        {
            VellumKit_fail_next("VellumKit_init", 101);
            broken.state.isFontmap();
        },
        fatalReport(55, 496));
}

} // namespace
} // namespace Oru::Testing
