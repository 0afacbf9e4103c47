// The six-language translation demo's tree on a 540 x 960 test screen:
// taps on the screen cycle the language through the texts, names, flags,
// fonts and static-text records; the check boxes, the flag's size on both
// screen orientations, and every character having a glyph in its font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demos/demo_translation/fontconfiguration.h"
#include "demos/demo_translation/translation_flags.h"
#include "demos/demo_translation/translation_fonts.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/text/emberstate.h"
#include "runtime/text/fontengine.h"
#include "translation_tables.h"
#include "translation_tree.h"

namespace {

using namespace TranslationTest;
using Oru::Private::String;
using Oru::Private::Builtins::GlobalKeObject;
using Oru::Private::Items::Text;

// A string for which maybeUtf8() returns null comes out as "?", so a comparison with real text
// fails instead of reading through a null pointer.
std::string utf8(const String &s)
{
    const char *bytes = s.maybeUtf8();
    return bytes ? std::string(bytes, s.lengthField()) : std::string("?");
}

std::string textOf(const Text &text)
{
    return utf8(text.text.value());
}

// The language line is a concatenation: compared by content.
::testing::AssertionResult showsLanguage(const Text &text, const std::string &name)
{
    const std::string expected = "  Current language: " + name;
    if (text.text.value() == String(expected.c_str()))
        return ::testing::AssertionSuccess();
    // The message names only the expected text, since utf8() may have nothing better than "?" for
    // the actual one.
    return ::testing::AssertionFailure() << "the language line is not \"" << expected << "\"";
}

std::string language()
{
    return utf8(GlobalKeObject::uiLanguage.value());
}

// What one tap must lead to. The column is the language's place in the translation tables and does
// not follow the order of taps: nb_NO is reached first but has column 4. An empty code stands for
// the source language.
struct LanguageCase {
    const char *code;
    int column;
    const char *name;
    translation::Flag flag;
    const char *colour; // row 0
    const char *fruit;  // row 1
};

// The languages in the order taps reach them, ending back at the source.
const LanguageCase Cycle[] = {
    {"nb_NO", 4, "Norsk", translation::NorwayFlag, "oransje", "appelsin"},
    {"lv_LV", 3, "Latviešu", translation::LatviaFlag, "oranža", "apelsīns"},
    {"ja_JP", 2, "日本語", translation::JapanFlag, "オレンジ色", "オレンジ"},
    {"ar_SA", 1, " العربية", translation::SaudiArabiaFlag, "لون برتقالي", "فاكهة البرتقال"},
    {"th_TH", 5, "ไทย", translation::ThaiFlag, "สีส้ม", "ผลไม้สีส้ม"},
    {"", 0, "English (US)", translation::UsaFlag, "orange", "orange"},
};

// Compares codes by content. The source language, Norwegian and Latvian share the default font, as
// does any code not listed here.
Oru::Private::FontPointer fontOf(const char *code)
{
    if (!std::strcmp(code, "ja_JP"))
        return TranslationFonts::japaneseFont();
    if (!std::strcmp(code, "ar_SA"))
        return TranslationFonts::arabicFont();
    if (!std::strcmp(code, "th_TH"))
        return TranslationFonts::thaiFont();
    return TranslationFonts::defaultFont();
}

// Where a tap reaches only the MouseArea: below the texts.
constexpr int FreeX = 270;
constexpr int FreeY = 800;

// Each tap goes on from the language the previous one left, so the loop depends on the order of
// Cycle. After every tap the language, table column, flag, texts, static records and fonts must
// all have moved together.
TEST(TranslationDemo, SixTapsCycleThroughTheLanguagesBackToTheSource)
{
    TranslationTree tree(540, 960);
    translation::translation &root = *tree.root;
    EXPECT_TRUE(root.languageCycling.value());
    EXPECT_TRUE(showsLanguage(root.text__, "English (US)"));
    EXPECT_EQ(root.image.source.value(), translation::flagImage(translation::UsaFlag));
    // The comparison above would also hold if both images were null, so this makes sure there is a
    // picture.
    EXPECT_FALSE(root.image.source.value().isNull());

    for (const LanguageCase &c : Cycle) {
        SCOPED_TRACE(c.code);
        tree.tap(FreeX, FreeY);
        EXPECT_EQ(language(), c.code);
        EXPECT_EQ(translation::translationIndex().value(), c.column);
        EXPECT_TRUE(showsLanguage(root.text__, c.name));
        EXPECT_EQ(root.image.source.value(), translation::flagImage(c.flag));
        EXPECT_EQ(textOf(root.text__3), c.colour);
        EXPECT_EQ(textOf(root.text__4), c.fruit);
        // This text is the same in every language.
        EXPECT_EQ(textOf(root.text__6), "hello");
        for (int k = 0; k < 4; ++k) {
            // Compares addresses: the item must point at the very record for this row and column,
            // not at one with equal content.
            EXPECT_EQ(root.staticTexts[k]->staticTextItem(), translation::staticTextRecord(k, c.column)) << k;
            EXPECT_EQ(root.texts[k]->font.value(), fontOf(c.code)) << k;
        }
        // The static builds lay out no right-to-left text at run time: the
        // StaticText column stays left in every language.
        EXPECT_EQ(root.rectangle.x.value(), 0);
        EXPECT_FALSE(root.doElide.checked.value());
        EXPECT_FALSE(root.doBackground.checked.value());
    }
}

// Calls nextLanguage() directly, without a tree. An unlisted code such as de_DE is treated like
// the source and leads to nb_NO. The bare "nb" does too, which shows that the whole code is
// matched: taken as nb_NO, it would lead on to lv_LV.
TEST(TranslationDemo, TheCycleStartsAtNorwegianFromAnyOtherLanguage)
{
    const struct {
        const char *from;
        const char *to;
    } cases[] = {
        {"", "nb_NO"},      {"nb_NO", "lv_LV"}, {"lv_LV", "ja_JP"}, {"ja_JP", "ar_SA"},
        {"ar_SA", "th_TH"}, {"th_TH", ""},      {"de_DE", "nb_NO"}, {"nb", "nb_NO"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(translation::nextLanguage(String(c.from)), c.to) << c.from;
}

// One tree goes through eliding on, a language tap, eliding off, then backgrounds on and off.
// Later checks rely on the state the earlier taps left, so the order of the steps matters.
TEST(TranslationDemo, ACheckBoxTapTogglesOnlyItsOwnSetting)
{
    TranslationTree tree(540, 960);
    translation::translation &root = *tree.root;
    // Kept from before the first tap to show that eliding leaves the static texts alone: same
    // records, same widths.
    const Oru::Private::StaticTextItem *records[4];
    int staticWidths[4];
    for (int k = 0; k < 4; ++k) {
        records[k] = root.staticTexts[k]->staticTextItem();
        staticWidths[k] = root.staticTexts[k]->width.value();
    }
    // The column lies right, 20 px from the edge, above the MouseArea.
    EXPECT_EQ(root.column.x.value() + root.column.width.value(), 520);
    EXPECT_EQ(root.column.y.value(), 33);

    int x = 0, y = 0;
    // The same point is tapped again further down to switch eliding off, so the check box has to
    // stay under it when the language changes.
    TranslationTree::centreOf(root.doElide, x, y);
    tree.tap(x, y);
    EXPECT_TRUE(root.doElide.checked.value());
    EXPECT_FALSE(root.doBackground.checked.value());
    // The language is still the source: the check box took the tap and the MouseArea beneath it
    // did not see it.
    EXPECT_EQ(language(), "");
    // The setting is 1 while eliding is on, which the texts show as ElideRight, and 3 while it is
    // off, shown as ElideNone.
    EXPECT_EQ(root.textElide.value(), 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(root.texts[k]->elide.value(), Text::ElideRight) << k;
        EXPECT_EQ(root.staticTexts[k]->staticTextItem(), records[k]) << k;
        EXPECT_EQ(root.staticTexts[k]->width.value(), staticWidths[k]) << k;
    }
    // Norwegian "soloppgang" is wider than a fifth of the screen: elided
    // at the end while eliding is on, whole when it is off again.
    tree.tap(FreeX, FreeY);
    EXPECT_EQ(textOf(root.text__5), "soloppgang");
    // Eliding affects only what is laid out: the text property above still holds the whole word,
    // and the flag tells that it was shortened. The short "hello" below fits and must not carry
    // the flag.
    EXPECT_NE(root.text__5.extraFlags & Text::Elided, 0);
    EXPECT_EQ(root.text__6.extraFlags & Text::Elided, 0);
    tree.tap(x, y);
    EXPECT_FALSE(root.doElide.checked.value());
    EXPECT_EQ(root.textElide.value(), 3);
    EXPECT_EQ(root.text__5.elide.value(), Text::ElideNone);
    EXPECT_EQ(root.text__5.extraFlags & Text::Elided, 0);
    // Neither tap on the check box moved the language on from the one the free tap chose.
    EXPECT_EQ(language(), "nb_NO");

    // Text bounds: both text rectangles pink, then transparent again.
    TranslationTree::centreOf(root.doBackground, x, y);
    // Transparent before the first tap, so the pink below is the check box's doing.
    EXPECT_EQ(root.rectangle.color.value().value, 0x00000000u);
    tree.tap(x, y);
    EXPECT_TRUE(root.doBackground.checked.value());
    EXPECT_EQ(root.rectangle.color.value().value, 0xFFFFC0CBu);
    EXPECT_EQ(root.rectangle_2.color.value().value, 0xFFFFC0CBu);
    EXPECT_EQ(language(), "nb_NO");
    tree.tap(x, y);
    EXPECT_EQ(root.rectangle.color.value().value, 0x00000000u);
    EXPECT_EQ(root.rectangle_2.color.value().value, 0x00000000u);
    EXPECT_EQ(language(), "nb_NO");
    // The text rectangles wrap their columns, a fifth of the screen wide.
    EXPECT_EQ(root.rectangle.width.value(), 108);
    EXPECT_EQ(root.rectangle.height.value(), root.staticTextColumn.height.value());
    EXPECT_EQ(root.rectangle_2.height.value(), root.textColumn.height.value());
    EXPECT_GT(root.rectangle_2.height.value(), 0);
}

// Upright, 540 / 3 = 180 by 960 / 8 = 120; lying, 960 / 4 = 240 by 540 / 4 = 135. The text width
// is a fifth of the screen's width both times: 108 and 192. Each tree has its own block because
// the platform and the runtime are shared: the first must be torn down before the second sets them
// up.
TEST(TranslationDemo, TheFlagIsAThirdByAnEighthUprightAndAQuarterLying)
{
    {
        TranslationTree tree(540, 960);
        EXPECT_FALSE(tree.root->image.horizontalScreen.value());
        EXPECT_EQ(tree.root->image.width.value(), 180);
        EXPECT_EQ(tree.root->image.height.value(), 120);
        EXPECT_EQ(tree.root->textMaxWidth.value(), 108);
    }
    {
        TranslationTree tree(960, 540);
        EXPECT_TRUE(tree.root->image.horizontalScreen.value());
        EXPECT_EQ(tree.root->image.width.value(), 240);
        EXPECT_EQ(tree.root->image.height.value(), 135);
        EXPECT_EQ(tree.root->textMaxWidth.value(), 192);
    }
}

TEST(TranslationDemo, StaticTextsShowASetLanguageBeforeTheFirstFrame)
{
    // Set before the root exists: the constructor gives the records.
    GlobalKeObject::uiLanguage.setValue(String("ja_JP"));
    // The tree also writes the language to the application's settings after installing the root,
    // so both routes name the same language. Column 2 below is Japanese, as in Cycle.
    TranslationTree tree(540, 960, "ja_JP");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(tree.root->staticTexts[k]->staticTextItem(), translation::staticTextRecord(k, 2)) << k;
    // A language set before completion stops the cycle.
    EXPECT_FALSE(tree.root->languageCycling.value());
    // With cycling on, this tap would lead from ja_JP to ar_SA.
    tree.tap(FreeX, FreeY);
    EXPECT_EQ(language(), "ja_JP");
}

TEST(TranslationDemo, TheFontConfigurationOfTheStaticBuilds)
{
    auto &configuration = fontconfiguration::FontConfiguration::instance();
    // Equal addresses show that both calls give the one shared object.
    EXPECT_EQ(&configuration, &fontconfiguration::FontConfiguration::instance());
    EXPECT_FALSE(configuration.supportsRightToLeft.value());
    // The static build's constructor sets the other three families and leaves this one at its
    // default.
    EXPECT_EQ(utf8(configuration.defaultFamily.value()), "");
    EXPECT_EQ(utf8(configuration.arabicFamily.value()), "DejaVu Sans");
    EXPECT_EQ(utf8(configuration.japaneseFamily.value()), "MotoyaLCedar");
    EXPECT_EQ(utf8(configuration.thaiFamily.value()), "Sarabun");
    EXPECT_EQ(utf8(fontconfiguration::currentFileDir()), "imports/fontconfigs/static");
}

// Code points of UTF-8 text.
std::u32string codePoints(const std::string &text)
{
    // Needs well-formed UTF-8, since the lead byte alone decides how many bytes are read.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // n is the number of bytes that follow the lead byte: none for ASCII, otherwise one to
        // three.
        const int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. For "š",
        // bytes C5 A1, n is 1 and the lead gives 5; the loop then makes 5 << 6 | 0x21 = 0x161.
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += std::size_t(n) + 1;
    }
    return out;
}

// Works on the fonts and the translation tables alone, without a tree. A character counts as
// missing when its glyph index equals the engine's placeholder, so a text added to the tables
// without its glyphs in the compiled font fails here.
TEST(TranslationDemo, EveryCharacterShownHasAGlyphInTheFontThatDrawsIt)
{
    const Oru::Private::FontEngine *defaultEngine = TranslationFonts::defaultFont().engine();
    ASSERT_NE(defaultEngine, nullptr);
    EXPECT_EQ(Oru::Private::oruDefaultFontEngine, defaultEngine);
    for (const LanguageCase &c : Cycle) {
        SCOPED_TRACE(c.code);
        const Oru::Private::FontEngine *engine = fontOf(c.code).engine();
        ASSERT_NE(engine, nullptr);
        // The translated texts in the language's font, with the ellipsis.
        std::u32string texts = U"\u2026";
        for (int row = 0; row < translation::translationRows; ++row) {
            const char *values = Oru::Private::oru_translations_601e72468b85aa9a90829de386b7f1f45f66c0df();
            const std::uint32_t *offsets =
                Oru::Private::oru_translation_offsets_601e72468b85aa9a90829de386b7f1f45f66c0df();
            // The offsets lie row by row, one per language column, and point into one block of
            // null-terminated strings: row 1 in Latvian is entry translationColumns + 3.
            texts += codePoints(values + offsets[row * translation::translationColumns + c.column]);
        }
        for (char32_t cp : texts) {
            // Spaces are skipped, so a font without a glyph for them still passes.
            if (cp != U' ') {
                EXPECT_NE(engine->glyphIndex(cp), engine->placeholderGlyphIndex()) << std::hex << unsigned(cp);
            }
        }
        // The language line in the default font.
        for (char32_t cp : codePoints(std::string("Current language: ") + c.name)) {
            // Every language's own name is checked against the default font, which therefore needs
            // glyphs for 日本語 and ไทย as well.
            if (cp != U' ') {
                EXPECT_NE(defaultEngine->glyphIndex(cp), defaultEngine->placeholderGlyphIndex())
                    << std::hex << unsigned(cp);
            }
        }
    }
}

} // namespace
