// The translation demo's tree in the build over the font kit, on a
// 1024 x 768 test screen: injected taps cycle the languages as in the
// static builds, the StaticText column lies against the right edge for
// Arabic only, the landscape flag, the kit engines and the font
// configuration, and the Arabic and Thai frames against references (kept
// in the build tree, frames/, to be looked at).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "demos/demo_translation/fontconfiguration.h"
#include "demos/demo_translation/translation_flags.h"
#include "demos/demo_translation/translation_fonts.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/text/emberstate.h"
#include "runtime/text/fontengineember.h"
#include "runtime/text/fontresolver.h"
#include "translation_tables.h"
#include "translation_tree.h"

namespace {

using namespace TranslationTest;
using Oru::Private::String;
using Oru::Private::Builtins::GlobalKeObject;
using Oru::Private::Items::Text;
using Quiver::Testing::matchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::writePng;

constexpr int Width = 1024;
constexpr int Height = 768;
// int(1024 * 0.2)
constexpr int TextMaxWidth = 204;

// A value without bytes comes back as "?", which matches none of the codes the tests expect, so it
// cannot pass for an empty language string.
std::string language()
{
    const String &value = GlobalKeObject::uiLanguage.value();
    const char *bytes = value.maybeUtf8();
    return bytes ? std::string(bytes, value.lengthField()) : std::string("?");
}

// Switches the language without a tap, so a test can reach a language without stepping through the
// cycle. The tree is settled before returning, because the callers read geometry or render
// straight afterwards.
void setLanguage(const char *code)
{
    GlobalKeObject::uiLanguage.setValue(String(code));
    TranslationTree::settle();
}

TEST(TranslationEmberDemo, TapsCycleTheLanguagesAndOnlyArabicAnchorsTheStaticTextsRight)
{
    TranslationTree tree(Width, Height, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    translation::translation &root = *tree.root;
    // Below everything but the MouseArea.
    const int freeX = Width / 2;
    // The tap lands at (512, 668), away from the check boxes, so that it is the MouseArea that
    // receives it.
    const int freeY = Height - 100;
    // Each row is the state after one more tap, so the rows cannot be reordered. The column
    // indexes the static text records and is independent of the flag's enum value: ar_SA is column
    // 1 while SaudiArabiaFlag is 5, and th_TH is column 5 while ThaiFlag is 1. The sixth tap
    // closes the cycle at column 0.
    const struct {
        const char *code;
        int column;
        translation::Flag flag;
    } cycle[] = {
        {"nb_NO", 4, translation::NorwayFlag}, {"lv_LV", 3, translation::LatviaFlag},
        {"ja_JP", 2, translation::JapanFlag},  {"ar_SA", 1, translation::SaudiArabiaFlag},
        {"th_TH", 5, translation::ThaiFlag},   {"", 0, translation::UsaFlag},
    };
    EXPECT_EQ(root.rectangle.x.value(), 0);
    for (const auto &c : cycle) {
        SCOPED_TRACE(c.code);
        tree.tap(freeX, freeY);
        EXPECT_EQ(language(), c.code);
        // Compares with the image that flagImage gives for the same flag, so no pixels are
        // examined here.
        EXPECT_EQ(root.image.source.value(), translation::flagImage(c.flag));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(root.staticTexts[k]->staticTextItem(), translation::staticTextRecord(k, c.column)) << k;
        EXPECT_EQ(root.rectangle.width.value(), TextMaxWidth);
        if (std::strcmp(c.code, "ar_SA") == 0) {
            // Right anchoring puts the left edge at the column's width less the rectangle's own. A
            // column exactly 204 wide would give 0 here too, which is why the narrow-screen test
            // also demands a wider column.
            EXPECT_EQ(root.rectangle.x.value(), root.column_3.width.value() - TextMaxWidth);
        } else {
            EXPECT_EQ(root.rectangle.x.value(), 0);
        }
    }
}

TEST(TranslationEmberDemo, OnANarrowScreenTheArabicColumnMovesRightUnderItsTitle)
{
    // A fifth of 540 is narrower than the title above the static texts:
    // anchored right, the rectangle moves within their column.
    TranslationTree tree(540, 960, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    translation::translation &root = *tree.root;
    setLanguage("ar_SA");
    // int(540 * 0.2) is 108.
    EXPECT_EQ(root.rectangle.width.value(), 108);
    // Without this difference the right-anchored x would be 0 and look the same as the
    // left-anchored one.
    EXPECT_GT(root.column_3.width.value(), 108);
    EXPECT_EQ(root.rectangle.x.value(), root.column_3.width.value() - 108);
    // Leaving Arabic has to undo the move, not just stop applying it.
    setLanguage("nb_NO");
    EXPECT_EQ(root.rectangle.x.value(), 0);
}

TEST(TranslationEmberDemo, ElideAndTextBoundsBehaveAsInTheStaticBuilds)
{
    TranslationTree tree(Width, Height, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    translation::translation &root = *tree.root;
    // The check box column ends 20 pixels short of the right edge, at x = 1004.
    EXPECT_EQ(root.column.x.value() + root.column.width.value(), Width - 20);
    int x = 0, y = 0;
    TranslationTree::centreOf(root.doElide, x, y);
    tree.tap(x, y);
    EXPECT_TRUE(root.doElide.checked.value());
    // The tap on the check box must not reach the MouseArea as well, or the language would have
    // moved on to nb_NO.
    EXPECT_EQ(language(), "");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(root.texts[k]->elide.value(), Text::ElideRight) << k;
    // The box has not moved, so the same point unticks it and eliding goes off again.
    tree.tap(x, y);
    EXPECT_EQ(root.texts[0]->elide.value(), Text::ElideNone);

    TranslationTree::centreOf(root.doBackground, x, y);
    tree.tap(x, y);
    // The value is read as alpha, red, green, blue: an opaque pink on both rectangles. Unticking
    // brings back zero, which is fully transparent.
    EXPECT_EQ(root.rectangle.color.value().value, 0xFFFFC0CBu);
    EXPECT_EQ(root.rectangle_2.color.value().value, 0xFFFFC0CBu);
    tree.tap(x, y);
    EXPECT_EQ(root.rectangle.color.value().value, 0x00000000u);
    EXPECT_EQ(root.rectangle_2.color.value().value, 0x00000000u);
    EXPECT_EQ(language(), "");
}

TEST(TranslationEmberDemo, TheLandscapeFlagIsAQuarterOfTheScreen)
{
    TranslationTree tree(Width, Height, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    EXPECT_TRUE(tree.root->image.horizontalScreen.value());
    // 1024 / 4 is 256 and 768 / 4 is 192, so the flag keeps the screen's proportions.
    EXPECT_EQ(tree.root->image.width.value(), 256);
    EXPECT_EQ(tree.root->image.height.value(), 192);
}

TEST(TranslationEmberDemo, FontsAreKitEnginesOverTheClassesOfTheFontMap)
{
    // The numbers are the FontClass values of the kit build's font source. Default and Arabic
    // share class 0, and Thai comes before Japanese.
    const struct {
        Oru::Private::FontPointer font;
        int fontClass;
    } cases[] = {
        {TranslationFonts::defaultFont(), 0},
        {TranslationFonts::arabicFont(), 0},
        {TranslationFonts::thaiFont(), 1},
        {TranslationFonts::japaneseFont(), 2},
    };
    for (const auto &c : cases) {
        // The cast is unchecked and holds only because this build's font functions wrap
        // FontEngineEmber objects; a null engine stays null through it and is caught by the next
        // line.
        const auto *engine = static_cast<const Oru::Private::FontEngineEmber *>(c.font.engine());
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->emberState(), Oru::Private::oruEmberState);
        EXPECT_EQ(engine->fontClass(), c.fontClass);
        EXPECT_EQ(engine->pixelSize(), 20);
        EXPECT_EQ(engine->bitsPerPixel(), 8);
    }
    // Both functions wrap the address of one engine, so the two pointers compare equal.
    EXPECT_EQ(TranslationFonts::defaultFont(), TranslationFonts::arabicFont());

    auto &configuration = fontconfiguration::FontConfiguration::instance();
    EXPECT_TRUE(configuration.supportsRightToLeft.value());
    // The kit's constructor sets the other three families and leaves this one at its default.
    EXPECT_TRUE(configuration.defaultFamily.value() == String(""));
    EXPECT_TRUE(configuration.arabicFamily.value() == String("arabic-style-font"));
    EXPECT_TRUE(configuration.japaneseFamily.value() == String("japanese-style-font"));
    EXPECT_TRUE(configuration.thaiFamily.value() == String("thai-style-font"));
    EXPECT_TRUE(fontconfiguration::currentFileDir() == String("imports/fontconfigs/ember"));
}

TEST(TranslationEmberDemo, ArabicAndThaiFramesMatchTheirReferences)
{
    TranslationTree tree(Width, Height, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    std::filesystem::create_directories(TRANSLATION_EMBER_FRAMES_DIR);
    for (const char *code : {"ar_SA", "th_TH"}) {
        SCOPED_TRACE(code);
        setLanguage(code);
        const RgbaImage frame = tree.frame();
        const std::string name = std::string("tree_") + code + ".png";
        // Written before the comparison, so a mismatch still leaves the picture to look at.
        EXPECT_TRUE(writePng(std::string(TRANSLATION_EMBER_FRAMES_DIR) + "/" + name, frame));
        const std::string reference = std::string(TRANSLATION_EMBER_REFERENCE_DIR) + "/" + name;
        // Any value of the variable, even an empty one, rewrites the reference. The comparison
        // below then reads back the frame just written, so such a run says nothing about a change
        // in the picture.
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, frame)) << reference;
        }
        EXPECT_TRUE(matchesReference(frame, reference, 2));
    }
}

} // namespace
