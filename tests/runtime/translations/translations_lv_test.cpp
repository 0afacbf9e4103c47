// The one-language build: the Latvian column alone, whatever the language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/runtime/translations/translation_fixture.h"
#include "translations_lv_tests_translations.h"

namespace {

using namespace TranslationTest;

using LatvianTranslations = TranslationFixture;

TEST_F(LatvianTranslations, TheTableHoldsTheLatvianColumnOnly)
{
    // With a single column the offsets below have one entry per text, with no column to add.
    static_assert(translation::translationColumns == 1);
    const std::uint32_t *offsets = Oru::Private::oru_translation_offsets_601e72468b85aa9a90829de386b7f1f45f66c0df();
    const char *values = Oru::Private::oru_translations_601e72468b85aa9a90829de386b7f1f45f66c0df();
    // Offsets count UTF-8 bytes with the closing zero: "oranža" has six letters but ž takes two
    // bytes, so 7 + 1 = 8. "apelsīns" adds 10, giving 18, and "saullēkts" adds 11, giving 29.
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 8u);
    EXPECT_EQ(offsets[2], 18u);
    EXPECT_EQ(offsets[3], 29u);
    EXPECT_EQ(29 + std::strlen(values + 29) + 1, 35u);
}

TEST_F(LatvianTranslations, EveryCodeGivesLatvian)
{
    // The index of a lone code is named by that code's SHA-1.
    Oru::Property<int> &index = Oru::Private::translationIndexProperty_22415707ec1d796caa9d7c5fc62963121bcd9016();
    // Compares addresses: both functions must return the same property object, not merely equal
    // values.
    EXPECT_EQ(&index, &translation::translationIndex());
    // Codes without a column and the empty code must also end at index 0.
    for (const char *code : {"", "lv_LV", "ar_SA", "xx"}) {
        SCOPED_TRACE(code);
        setLanguage(code);
        EXPECT_EQ(index.value(), 0);
        EXPECT_EQ(std::string(translation::oru_translation(0)), "oranža");
        EXPECT_EQ(std::string(translation::oru_translation(1)), "apelsīns");
        EXPECT_EQ(std::string(translation::oru_translation(2)), "saullēkts");
        EXPECT_EQ(std::string(translation::oru_translation(3)), "hello");
    }
}

TEST_F(LatvianTranslations, EachStaticTextHasItsLatvianRecord)
{
    Oru::Private::Items::StaticText texts[4];
    for (int k = 0; k < 4; ++k) {
        const Oru::Private::StaticTextItem *record =
            translation::oru_601e72468b85aa9a90829de386b7f1f45f66c0df_translation_static_text_records[k];
        texts[k].setStaticTextItem(record);
        // The shortest text, "hello", has five letters, so an empty or cut-off record would fail.
        EXPECT_GT(record->glyphCount, 4) << k;
    }
    // Ties the first array entry to its named record by address.
    EXPECT_EQ(&translation::oru_601e72468b85aa9a90829de386b7f1f45f66c0df_translation_staticText_0_item,
              texts[0].staticTextItem());
}

} // namespace
