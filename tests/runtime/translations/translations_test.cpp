// The six-language build of the translation demo's table: the tables as
// compiled, the index over uiLanguage, and StaticTexts swapped to the
// language's records when it changes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demos/runtime-additions/statictextrender.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/translations/translation_fixture.h"
#include "translations_tests_translations.h"

namespace {

using namespace TranslationTest;
using Oru::Private::StaticTextItem;
using Oru::Private::Items::StaticText;

// The root's static-text swapping, as the demo's root does it.
struct Root {
    // Called from two places: the constructor for the first records, and the DirtyEvent below when
    // the index changes.
    struct RetranslateStaticTexts {
        void operator()(Root *root) const
        {
            // Read once, so that the four texts take their records from the same column.
            const int index = translation::translationIndex().value();
            for (int k = 0; k < translation::translationStaticTextCount; ++k) {
                root->texts[k].setStaticTextItem(translation::staticTextRecord(k, index));
                root->texts[k].update();
            }
            // The constructor's own call counts too, so tests compare against an earlier reading
            // instead of a fixed number.
            ++root->retranslations;
        }
    };

    // The body runs after the members below are initialised, so texts and the counter are ready.
    // It gives the texts their records without waiting for a change event.
    Root() { RetranslateStaticTexts()(this); }

    StaticText texts[4];
    int retranslations = 0;
    // Declared after texts, so it is destroyed before them. It is given this, so a Root must stay
    // at its address.
    Oru::Private::DirtyEvent<RetranslateStaticTexts, 1> retranslate{this, &translation::translationIndex()};
};

// Looks up the row in the column of the current language, so call setLanguage first.
std::string text(int row)
{
    return translation::oru_translation(row);
}

using Translations = TranslationFixture;

TEST_F(Translations, TablesHoldEveryEntryInRowMajorOrder)
{
    // Ties the 24 numbers below to the table's shape: a new language or text stops the build here.
    static_assert(translation::translationColumns == 6 && translation::translationRows == 4);
    // The entry for a row and column is at row * 6 + column, so the second row starts at index 6
    // with offset 77. The first step is 7, "orange" and its closing zero. The last row starts at
    // 278 and goes up by 6, the size of "hello" with its zero.
    const std::uint32_t expected[24] = {0,   7,   29,  45,  53,  61,  77,  84,  112, 125, 135, 144,
                                        175, 183, 203, 213, 224, 235, 278, 284, 290, 296, 302, 308};
    const std::uint32_t *offsets = Oru::Private::oru_translation_offsets_601e72468b85aa9a90829de386b7f1f45f66c0df();
    const char *values = Oru::Private::oru_translations_601e72468b85aa9a90829de386b7f1f45f66c0df();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(offsets[i], expected[i]) << i;
    // The last entry ends the 314 bytes.
    EXPECT_EQ(308 + std::strlen(values + 308) + 1, 314u);
    // "hello" is stored once per column; rows 0 and 1 share their source text.
    EXPECT_STREQ(values + offsets[6], "orange");
    // Index 23 is the last row's last column, at offset 308.
    EXPECT_STREQ(values + offsets[4 * 6 - 1], "hello");
}

TEST_F(Translations, EachCodeGivesItsColumnAndOthersTheSource)
{
    // Column 0 holds the source texts and also serves codes without a column, such as de_DE. The
    // first two rows are both "orange" in the source, but the Arabic, for example, differs between
    // colour and fruit, which shows that the rows are kept apart.
    const struct {
        const char *code;
        int index;
        const char *colour;
        const char *fruit;
    } cases[] = {
        {"", 0, "orange", "orange"},
        {"ar_SA", 1, "لون برتقالي", "فاكهة البرتقال"},
        {"ja_JP", 2, "オレンジ色", "オレンジ"},
        {"lv_LV", 3, "oranža", "apelsīns"},
        {"nb_NO", 4, "oransje", "appelsin"},
        {"th_TH", 5, "สีส้ม", "ผลไม้สีส้ม"},
        {"de_DE", 0, "orange", "orange"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        setLanguage(c.code);
        EXPECT_EQ(translation::translationIndex().value(), c.index);
        EXPECT_EQ(text(0), c.colour);
        EXPECT_EQ(text(1), c.fruit);
        EXPECT_EQ(text(3), "hello");
    }
}

TEST_F(Translations, StaticTextsFollowTheLanguageFromTheFirstFrame)
{
    setLanguage("ja_JP");
    Root root;
    // Before any change event ran: the constructor's retranslation.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(root.texts[k].staticTextItem(), translation::staticTextRecord(k, 2)) << k;
    // Settle before reading the counter, so that work left over from building Root is not taken
    // for an effect of the next language change.
    ItemTest::settle();

    const int before = root.retranslations;
    // Setting the language it already has must not retranslate.
    setLanguage("ja_JP");
    EXPECT_EQ(root.retranslations, before);

    setLanguage("ar_SA");
    // One change of language gives one run for all four texts, not one per text.
    EXPECT_EQ(root.retranslations, before + 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(root.texts[k].staticTextItem(), translation::staticTextRecord(k, 1)) << k;
    // Arabic texts are right-to-left records; "hello" is not.
    EXPECT_NE(root.texts[0].staticTextItem()->flags & StaticTextItem::FirstParagraphRightToLeft, 0);
    EXPECT_EQ(root.texts[3].staticTextItem()->flags & StaticTextItem::FirstParagraphRightToLeft, 0);
    // No alignment was set on the item; the right alignment comes with the right-to-left record.
    EXPECT_EQ(root.texts[0].horizontalAlignment.value(), Oru::Private::Items::Text::AlignRight);
}

TEST_F(Translations, IdenticalRenderingsShareRecords)
{
    std::vector<const StaticTextItem *> distinct;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 6; ++l) {
            const StaticTextItem *r = translation::staticTextRecord(k, l);
            ASSERT_NE(r, nullptr);
            // Compares pointers, so two separate records with equal contents would count as two.
            if (std::find(distinct.begin(), distinct.end(), r) == distinct.end())
                distinct.push_back(r);
        }
    // Of the 24 pairs, the six of the "hello" row share one record, which leaves 19. The two
    // "orange" entries in column 0 share another, which leaves 18.
    EXPECT_EQ(distinct.size(), 18u);
    EXPECT_EQ(translation::staticTextRecord(0, 0), translation::staticTextRecord(1, 0));
    // Arabic has different words for the colour and the fruit, so these two must not share.
    EXPECT_NE(translation::staticTextRecord(0, 1), translation::staticTextRecord(1, 1));
    for (int l = 1; l < 6; ++l)
        EXPECT_EQ(translation::staticTextRecord(3, l), translation::staticTextRecord(3, 0));
}

TEST_F(Translations, APictureOfEveryColumn)
{
    // Rows of the four static texts, one column per language; a look shows
    // joined Arabic on the right, Thai marks above and below their letters.
    constexpr int Width = 6 * 150;
    // Cells are 150 x 40 px, which makes a picture of 900 x 160.
    constexpr int Height = 4 * 40;
    Oru::Testing::CpuDevice device(Oru::PixelFormat_ARGB32, Width, Height);
    device.fill<std::uint32_t>(0xFFFFFFFFu);
    Oru::Private::GraphicsDevice graphics(&device.device());
    // The clip's far corner is the last pixel, 899,159, hence the - 1.
    graphics.clipRect = Oru::PlatformInterface::Rect(0, 0, Width - 1, Height - 1);
    Oru::Private::RenderTree::Renderer renderer(&graphics);
    int inked = 0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 6; ++l) {
            StaticText item;
            // Drawn 5 px into a 150 px cell, 140 leaves 5 px free on the right as well.
            // Right-aligned texts need a set width to align against.
            item.width.setValue(140);
            item.setStaticTextItem(translation::staticTextRecord(k, l));
            // Lets the new record and width take effect before the node is refreshed and drawn.
            // The item lasts for one cell only, so its node is drawn within the same pass.
            ItemTest::settle();
            item.renderNode(Oru::Private::Items::ItemBase::RefreshNode, nullptr);
            Oru::Private::RenderTree::renderStaticTextNode(
                renderer, &item.node,
                Oru::PlatformInterface::Point(std::int16_t(l * 150 + 5), std::int16_t(k * 40 + 4)));
        }
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t p = device.pixel32(x, y);
            // Tests the lowest byte alone, which is enough for dark text on white. The count shows
            // only that a good amount was drawn; the shapes are left to the eye.
            inked += (p & 0xFF) < 128;
            // Drops the alpha byte and stores red, green, blue, the order PNG_FORMAT_RGB expects.
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    EXPECT_GT(inked, 1000);
    // libpng's simplified API wants the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = Width;
    image.height = Height;
    image.format = PNG_FORMAT_RGB;
    const std::string file = std::string(TRANSLATIONS_OUTPUT_DIR) + "/translated_static_texts.png";
    // A row stride of 0 lets libpng work it out from width and format: 900 * 3 = 2700 bytes, which
    // fits because rgb has no padding between rows.
    EXPECT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) << file;
}

} // namespace
