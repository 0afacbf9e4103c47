// The font quality tree on the test platform (built with either image's
// tables): the three texts centred by the formula with their measured
// sizes, the bound text, the fonts' bit depths, and in the reduced tables
// the 60 px "VeryLow" drawn with the placeholder's glyph.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demos/demo_font_quality/font_quality.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/emberstate.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::Testing::TestPlatform;
namespace Items = Oru::Private::Items;

// Alternates change events and layout passes until a whole round reports no more work, because a
// layout pass can change properties and a changed property can make a layout dirty again.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of ||, so it runs even when again is already true; the other order
        // would skip it.
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

// Copies the bytes by their stored length; a null maybeUtf8() becomes an empty string, since
// std::string must not be built from a null pointer.
std::string text(const Items::TextLight &item)
{
    const Oru::Private::String value = item.text.value();
    const char *utf8 = value.maybeUtf8();
    return utf8 ? std::string(utf8, value.lengthField()) : std::string();
}

// Gives each test a reset platform and a newly installed runtime. The trees under test are locals
// of the test bodies, so they are destroyed before TearDown takes the application and the runtime
// away.
class FontQuality : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        // The runtime is installed before the Application is created; TearDown undoes the two in
        // reverse order.
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        app = std::make_unique<Oru::Application>();
    }
    void TearDown() override
    {
        // Pending changes and layouts are worked off while the application still exists.
        settle();
        app.reset();
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    std::unique_ptr<Oru::Application> app;
};

// The expected position, computed apart from the tree's own helper: half the parent rounded up,
// less half the item, truncated. A parent of 541 and an item of 101 give 271 - 50.5 = 220.5, so
// 220.
int centred(int parent, int own)
{
    const int halfParent = (parent + 1) / 2;
    return static_cast<int>(halfParent - own * 0.5);
}

TEST_F(FontQuality, TextsAreCentredByTheFormulaWithTheirMeasuredSizesAndTheLastSitsOnTheBottomEdge)
{
    struct Case {
        int width, height;
    };
    // The odd size exercises the rounding up: 541 halves to 271 and 961 to 481, where plain
    // integer division would give 270 and 480.
    for (const Case c : {Case{720, 1280}, Case{540, 960}, Case{541, 961}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        font_quality root;
        root.width.setValue(c.width);
        root.height.setValue(c.height);
        // The positions depend on the measured text sizes, so both must have come to rest before
        // they are read.
        settle();
        for (Items::Text *t : {static_cast<Items::Text *>(&root.lowQualityText),
                               static_cast<Items::Text *>(&root.text_), static_cast<Items::Text *>(&root.text_2)}) {
            // Without this a text that was never measured could pass the centring check with width
            // 0.
            ASSERT_GT(t->width.value(), 0);
            EXPECT_EQ(t->x.value(), centred(c.width, t->width.value())) << text(*t);
        }
        EXPECT_EQ(root.lowQualityText.y.value(), 0);
        EXPECT_EQ(root.text_.y.value(), centred(c.height, root.text_.height.value()));
        EXPECT_EQ(root.text_2.y.value(), c.height - root.text_2.height.value());
    }
    // 720 wide and 171 measured: 360 - 85.5, truncated.
    EXPECT_EQ(font_quality::centred(720, 171), 274);
}

TEST_F(FontQuality, TheBottomTextFollowsTheLowQualityTextAndTheFontsHaveTheirDepths)
{
    font_quality root;
    settle();
    EXPECT_EQ(text(root.lowQualityText), "VeryLow 123");
    EXPECT_EQ(text(root.text_), "13:59");
    EXPECT_EQ(text(root.text_2), "VeryLow 123");
    // Only the first text is written; the last one must change through its binding, which settle()
    // gives time to run.
    root.lowQualityText.text.setValue(Oru::Private::String("Other"));
    settle();
    EXPECT_EQ(text(root.text_2), "Other");

    EXPECT_EQ(root.color.value(), Oru::PlatformInterface::Rgba32(0xFF41CD52u));
    ASSERT_NE(root.lowQualityText.fontEngine(), nullptr);
    ASSERT_NE(root.text_.fontEngine(), nullptr);
    EXPECT_EQ(root.lowQualityText.fontEngine()->bitsPerPixel(), 1);
    EXPECT_EQ(root.text_.fontEngine()->bitsPerPixel(), 8);
    // Compares addresses: the two 60 px texts share one engine object, not merely equal settings.
    EXPECT_EQ(root.text_2.fontEngine(), root.text_.fontEngine());
    EXPECT_TRUE(root.lowQualityFont.value() == root.lowQualityText.font.value());
    EXPECT_TRUE(root.highQualityFont.value() == root.text_.font.value());
}

// Recognises a missing letter by address: its alpha map is the very data the placeholder glyph
// returns. Every letter of "VeryLow" must match that address in the reduced tables and differ from
// it in the full ones.
TEST_F(FontQuality, TheSixtyPixelFontDrawsVeryLowWithThePlaceholderOnlyInTheReducedTables)
{
    font_quality root;
    settle();
    const Oru::Private::FontEngine *engine = root.text_2.fontEngine();
    ASSERT_NE(engine, nullptr);
    void *native = nullptr;
    const std::uint8_t *placeholder = engine->alphaMapForGlyph(engine->placeholderGlyphIndex(), &native).data;
    ASSERT_NE(placeholder, nullptr);
    for (char c : std::string("VeryLow")) {
        SCOPED_TRACE(c);
        // The cast keeps a char from being sign-extended where char is signed.
        const std::int32_t glyph = engine->glyphIndex(static_cast<unsigned char>(c));
        // One expectation serves both builds: the comparison must be true when FONT_QUALITY_SMALL
        // is set and false otherwise.
        EXPECT_EQ(engine->alphaMapForGlyph(glyph, &native).data == placeholder, FONT_QUALITY_SMALL != 0);
    }
    // The reduced tables: no kerning at 60 px, the placeholder alone in the
    // default engine; the full ones kern and hold the 24 glyphs.
    const auto *high = static_cast<const Oru::Private::FontEngineStatic *>(engine);
    // The downcasts are unchecked; they rely on the static text build that SetUp installs.
    const auto *fallback = static_cast<const Oru::Private::FontEngineStatic *>(Oru::Private::oruDefaultFontEngine);
    ASSERT_NE(fallback, nullptr);
    if (FONT_QUALITY_SMALL) {
        EXPECT_EQ(high->data()->kerningPairCount, 0u);
        EXPECT_EQ(high->data()->glyphCount, 12u);
        EXPECT_EQ(fallback->data()->glyphCount, 1u);
        EXPECT_EQ(fallback->data()->kerningPairCount, 0u);
    } else {
        EXPECT_GT(high->data()->kerningPairCount, 0u);
        EXPECT_EQ(high->data()->glyphCount, 24u);
        EXPECT_EQ(fallback->data()->glyphCount, 24u);
        EXPECT_EQ(fallback->bitsPerPixel(), 1);
    }
    // Digits and the colon have glyphs of their own in both builds, which shows that the
    // placeholder stands in for absent letters and not for the whole font.
    for (char c : std::string("123:")) {
        SCOPED_TRACE(c);
        EXPECT_NE(engine->alphaMapForGlyph(engine->glyphIndex(static_cast<unsigned char>(c)), &native).data,
                  placeholder);
    }
}

} // namespace
