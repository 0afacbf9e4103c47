// DejaVu Sans tables written by fontc at build time (20 px 8 bpp and 30 px
// 1 bpp) give the alpha-map bytes and advances FreeType gives directly.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime_additions_tests_DejaVu_Sans_20_8_font.h"
#include "runtime_additions_tests_DejaVu_Sans_30_1_font.h"

namespace {

// Absolute paths: the tests that use these fonts need them installed at these places.
const char *const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const IpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Renders each character with FreeType at the same size and depth and compares it with the
// compiled tables: size, advance, bearings, then pixels. It returns void because the ASSERT macros
// leave the function with a plain return.
void expectSameAsFreeType(const Oru::Private::FontEngine &engine, int pixels, int bits)
{
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, DejaVuSans, 0, &face), 0);
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    for (char c : std::string("Hello, world")) {
        const std::int32_t g = engine.glyphIndex(std::uint32_t(c));
        // A placeholder here would mean the character was never compiled, and comparing its pixels
        // would say nothing.
        ASSERT_NE(g, engine.placeholderGlyphIndex()) << c;
        // Renders 8-bit coverage by default and 1-bit pixels with the mono target. The result sits
        // in the face's single glyph slot and is overwritten by the next load, so bm is good for
        // this pass only.
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | (bits == 1 ? FT_LOAD_TARGET_MONO : 0)), 0);
        const FT_Bitmap &bm = face->glyph->bitmap;
        const Oru::Private::AlphaMap map = engine.alphaMapForGlyph(g, nullptr);
        EXPECT_EQ(map.width, int(bm.width)) << c;
        EXPECT_EQ(map.height, int(bm.rows)) << c;
        EXPECT_EQ(map.bitsPerPixel, bits);
        // FreeType's advance is in 1/64 px. It is rounded to whole pixels and scaled back: 740
        // gives (740 + 32) >> 6 = 12, then 12 * 64 = 768.
        EXPECT_EQ(engine.advanceForGlyph(g), ((face->glyph->advance.x + 32) >> 6) * 64) << c;
        const Oru::Private::glyph_metrics_t m = engine.boundingBox(g);
        EXPECT_EQ(m.x, face->glyph->bitmap_left * 64) << c;
        // FreeType measures the top upwards from the baseline while the engine's y grows
        // downwards, hence the sign: a top of 15 px is -960.
        EXPECT_EQ(m.y, -face->glyph->bitmap_top * 64) << c;
        // Compared row by row, because the two bitmaps may pad their rows differently. The space
        // has no rows, so only its metrics are checked.
        for (int y = 0; y < int(bm.rows); ++y)
            EXPECT_EQ(std::memcmp(map.data + y * map.stride(), bm.buffer + y * bm.pitch, std::size_t(map.stride())), 0)
                << c << " row " << y;
    }
    // A character outside the set is the placeholder with metrics record 1.
    EXPECT_EQ(engine.glyphIndex('Q'), engine.placeholderGlyphIndex());
    EXPECT_EQ(engine.fontIndex(engine.placeholderGlyphIndex()), 1);
    // The face goes first, since closing the library destroys the faces that still belong to it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(FontcRoundTrip, DejaVuSans20At8BitsMatchesFreeType)
{
    expectSameAsFreeType(oru_font_DejaVuSans_20_400_8_ENGINE, 20, 8);
}

TEST(FontcRoundTrip, DejaVuSans30At1BitMatchesFreeType)
{
    expectSameAsFreeType(oru_font_DejaVuSans_30_400_1_ENGINE, 30, 1);
}

// The start-up record moves the block every glyph's pixels are read from:
// it names the font's alpha-map word, covers each map and asks for type 3.
TEST(FontcRoundTrip, TheRuntimeAllocationRecordCoversEveryAlphaMap)
{
    const Oru::PlatformInterface::RuntimeAllocation &record = oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION;
    EXPECT_EQ(record.type, 3);
    // data points to the word that holds the block's address, so one dereference gives the block's
    // start.
    const auto *base = static_cast<const std::uint8_t *>(*record.data);
    const Oru::Private::FontEngine &engine = oru_font_DejaVuSans_20_400_8_ENGINE;
    for (char c : std::string("Hello, world")) {
        const Oru::Private::AlphaMap map = engine.alphaMapForGlyph(engine.glyphIndex(std::uint32_t(c)), nullptr);
        EXPECT_GE(map.data, base) << c;
        // The end is one past the last byte, so a map that finishes exactly at the end of the
        // block is still covered.
        EXPECT_LE(map.data + map.height * map.stride(), base + record.length) << c;
    }
}

} // namespace

namespace {

// Runs fontc through the shell and returns all it printed, with the error stream merged in so that
// warnings can be searched. The arguments are parsed by the shell and need their own quotes. The
// status is pclose's wait status, which is 0 for a normal exit with code 0, so callers only
// compare it with 0. If the pipe can't be opened it is left as it was, which is why callers start
// it at -1.
std::string run(const std::string &arguments, int *status)
{
    const std::string command = std::string(FONTC_PROGRAM) + " " + arguments + " 2>&1";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        // Reads to the end of the output before pclose waits for the program, so fontc can't be
        // stuck writing to a full pipe.
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        *status = pclose(p);
    }
    return out;
}

TEST(Fontc, WarnsAboutMissingCharactersAndRefusesBadInput)
{
    const std::string dir = ::testing::TempDir();
    // Starts with a space because it is appended straight to the other arguments.
    const std::string outputs = " --source " + dir + "/fontc_test.cpp --header " + dir + "/fontc_test.h";
    int status = -1;
    // The bytes EE 80 80 are U+E000, a private-use character the font lacks. That is only a
    // warning: the run still succeeds.
    std::string out = run(std::string("--font ") + DejaVuSans +
                              " --family X --pixel-size 12 --chars \"a\xEE\x80\x80\"" + outputs,
                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("warning: U+E000: no glyph"), std::string::npos) << out;

    out = run(std::string("--font ") + DejaVuSans + " --family X --pixel-size 400 --chars W" + outputs, &status);
    EXPECT_NE(status, 0);
    // The refusal has to name the character at fault; W is U+0057.
    EXPECT_NE(out.find("U+0057"), std::string::npos) << out;

    out = run("--font /nonexistent.ttf --family X --pixel-size 12" + outputs, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("/nonexistent.ttf: cannot read"), std::string::npos) << out;

    out = run("--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("usage: fontc"), std::string::npos);
}

} // namespace

namespace {

// A character the font lacks comes from the first fallback font holding it;
// tabs and line breaks in text files are no characters to draw.
TEST(Fontc, FallbackFontsFillInMissingCharacters)
{
    const std::string dir = ::testing::TempDir();
    const std::string source = dir + "/fontc_fallback_test.cpp";
    const std::string outputs = " --source " + source + " --header " + dir + "/fontc_fallback_test.h";
    const std::string text = dir + "/fontc_fallback_text.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before fontc reads it.
    std::ofstream(text) << "a\t\xE6\x97\xA5\n"; // a, tab, U+65E5
    int status = -1;
    // The baseline: it shows that the main font really lacks U+65E5, so the later run without a
    // warning must owe the glyph to a fallback.
    const std::string withoutFallback = run(
        std::string("--font ") + DejaVuSans + " --family X --pixel-size 12 --text-file " + text + outputs, &status);
    EXPECT_EQ(status, 0) << withoutFallback;
    EXPECT_NE(withoutFallback.find("U+65E5: no glyph"), std::string::npos) << withoutFallback;
    EXPECT_EQ(withoutFallback.find("U+0009"), std::string::npos) << withoutFallback;

    const std::string out = run(std::string("--font ") + DejaVuSans + " --family X --pixel-size 12 --text-file " +
                                    text + " --fallback-font /nonexistent.ttf" + outputs,
                                &status);
    // An unreadable fallback font fails the whole run and is not skipped, although the same text
    // without a fallback only gave a warning.
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("/nonexistent.ttf: cannot read"), std::string::npos) << out;

    // The first fallback is the main font again, which lacks the character too, so the search has
    // to go on to the second one.
    const std::string withFallback = run(std::string("--font ") + DejaVuSans +
                                             " --family X --pixel-size 12 --text-file " + text + " --fallback-font " +
                                             DejaVuSans + " --fallback-font " + IpaGothic + outputs,
                                         &status);
    EXPECT_EQ(status, 0) << withFallback;
    EXPECT_EQ(withFallback.find("warning"), std::string::npos) << withFallback;
    // Every run here is given the same output path, so the file must be read after the run with
    // the fallbacks.
    std::ifstream in(source);
    std::stringstream generated;
    generated << in.rdbuf();
    // The character map holds U+65E5 (26085) beside "a" and the placeholder.
    EXPECT_NE(generated.str().find("{26085u, 2}"), std::string::npos);
    EXPECT_NE(generated.str().find("{97u, 1}"), std::string::npos);
}

} // namespace
