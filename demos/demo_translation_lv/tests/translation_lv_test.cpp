// The one-language translation demo's tree on a 540 x 960 test screen, with
// "lv_LV" set through the application's settings before the components
// complete, as the image's start-up does: Latvian everywhere, whatever the
// language, and taps that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "demos/demo_translation/translation_flags.h"
#include "demos/demo_translation/translation_fonts.h"
#include "runtime/core/globalkeobject.h"
#include "translation_tables.h"
#include "translation_tree.h"

namespace {

using namespace TranslationTest;
using Oru::Private::String;
using Oru::Private::Builtins::GlobalKeObject;

std::string utf8(const String &s)
{
    const char *bytes = s.maybeUtf8();
    return bytes ? std::string(bytes, s.lengthField()) : std::string("?");
}

// Indexed like the root's texts; the fourth entry reads "hello" in the Latvian column too.
const char *const Latvian[4] = {"oranža", "apelsīns", "saullēkts", "hello"};

// Run both before and after the taps, so it checks the whole visible state: title, flag, texts,
// static text records and fonts.
void expectLatvian(const translation::translation &root)
{
    EXPECT_TRUE(root.text__.text.value() == String("  Current language: Latviešu"));
    EXPECT_EQ(root.image.source.value(), translation::flagImage(translation::LatviaFlag));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(utf8(root.texts[k]->text.value()), Latvian[k]) << k;
        // With a single column the record's index is simply the text's row, with no column offset.
        EXPECT_EQ(root.staticTexts[k]->staticTextItem(),
                  translation::oru_601e72468b85aa9a90829de386b7f1f45f66c0df_translation_static_text_records[k])
            << k;
        EXPECT_EQ(root.texts[k]->font.value(), TranslationFonts::defaultFont()) << k;
    }
}

TEST(TranslationLatvianDemo, StartsInLatvianAndTapsChangeNothing)
{
    // The row-only indexing in expectLatvian depends on this, so a build with more columns stops
    // here at compile time.
    static_assert(translation::translationColumns == 1);
    TranslationTree tree(540, 960, "lv_LV");
    translation::translation &root = *tree.root;
    EXPECT_FALSE(root.languageCycling.value());
    expectLatvian(root);
    // The language is checked after each tap, not just at the end: in the six-language cycle six
    // taps lead back to the starting language, and a final check alone would miss that.
    for (int tap = 0; tap < 6; ++tap) {
        tree.tap(270, 800);
        EXPECT_EQ(utf8(GlobalKeObject::uiLanguage.value()), "lv_LV") << tap;
    }
    expectLatvian(root);
    EXPECT_EQ(root.rectangle.x.value(), 0);
}

TEST(TranslationLatvianDemo, EveryLanguageCodeGivesTheLatvianColumn)
{
    TranslationTree tree(540, 960, "lv_LV");
    // The codes are set directly, since taps no longer change the language. They include the full
    // demo's other languages and an unknown one, "xx"; all must resolve to index 0.
    for (const char *code : {"", "ar_SA", "ja_JP", "nb_NO", "th_TH", "lv_LV", "xx"}) {
        SCOPED_TRACE(code);
        GlobalKeObject::uiLanguage.setValue(String(code));
        TranslationTree::settle();
        EXPECT_EQ(translation::translationIndex().value(), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(utf8(tree.root->texts[k]->text.value()), Latvian[k]) << k;
    }
}

} // namespace
