// The Text item: measuring, implicit sizes and alignment, the re-measuring
// rules, offsets and dirty rectangles, and the kit build's font
// configurations.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/changeevent.h"
#include "runtime/text/fontengineember.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textitem.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::FontConfig;
using Private::FontPointer;
using Private::Items::Text;
using Private::Items::TextLight;
using PlatformInterface::Rect;

// Counts the glyph lookups, to see whether a text was measured again.
class CountingEngine : public MonospaceEngine
{
public:
    // Mutable because boundingBox() is const. The tests compare the count before and after a step
    // and do not rely on exact numbers.
    mutable int boxes = 0;
    // Forwards to the base engine, so counting leaves the measured sizes as they are.
    Private::glyph_metrics_t boundingBox(std::int32_t glyph) const override
    {
        ++boxes;
        return MonospaceEngine::boundingBox(glyph);
    }
};

// Sets properties on real items and reads the results back. Items hold the address of `counting`,
// which works because items are locals of the test body and are destroyed before the fixture's
// members.
class TextItem : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        Private::installRuntime(Private::TextBuild{&Private::resolveEmberFontEngine, nullptr, nullptr});
    }
    void TearDown() override
    {
        // Drains the pending events while the runtime is still installed. The rest undoes SetUp in
        // reverse order.
        Private::ChangeEventBase::emitChangeEvents();
        Private::uninstallRuntime();
        TextTest::TearDown();
    }

    // Runs the pending change handlers. Call it after setting properties and before reading
    // bounds, sizes or flags.
    static void settle() { Private::ChangeEventBase::emitChangeEvents(); }

    void useEngine(TextLight &item) { item.font.setValue(FontPointer::fromEngine(&counting)); }

    // Renders the node in refresh mode and returns the rectangle it reports. The offset tests also
    // call it before they read `offset`, so there it is needed even when the rectangle is ignored.
    Rect dirtyOf(TextLight &item)
    {
        Rect r;
        item.renderNode(Private::Items::ItemBase::RefreshNode, &r);
        return r;
    }

    CountingEngine counting;
};

TEST_F(TextItem, EmptyTextMeasuresToTheNullRectangleAndThePaddings)
{
    Text text;
    useEngine(text);
    text.padding.setValue(3);
    text.leftPadding.setValue(5);
    settle();
    EXPECT_TRUE(text.bounds.isNull());
    EXPECT_EQ(text.textWidth, 0);
    // The left side has its own value 5, and the right side falls back to the common 3. Both
    // vertical sides use the common value, so the height is 6.
    EXPECT_EQ(text.width.value(), 5 + 3);
    EXPECT_EQ(text.height.value(), 3 + 3);
    EXPECT_EQ(text.firstLineAscent.value(), 0);
}

TEST_F(TextItem, MeasuresTextSetsFlagsImplicitSizeAndAscent)
{
    Text text;
    useEngine(text);
    text.text.setValue(Private::String("ab\ncd"));
    text.topPadding.setValue(2);
    // The width is the sum of advances, 2 x 10, and not the ink width, which starts at x 1.
    settle();
    // Two lines of 10 px advances; ink from x 1, top 8 above the first baseline.
    EXPECT_EQ(text.textWidth, 20);
    EXPECT_EQ(text.bounds.x1, 1);
    EXPECT_EQ(text.width.value(), 20);
    // Only the top padding is set. The ink runs from y -8 to 11, which is 20 rows, so the height
    // becomes 22.
    EXPECT_EQ(text.height.value(), text.bounds.height() + 2);
    EXPECT_EQ(text.firstLineAscent.value(), 8);
    EXPECT_TRUE(text.extraFlags & TextLight::MultiLine);
    EXPECT_TRUE(text.extraFlags & TextLight::IsText);
    EXPECT_EQ(text.asText(), &text);

    // TextLight lacks the IsText flag, so asText() gives null. Its default color is opaque black.
    TextLight light;
    EXPECT_EQ(light.asText(), nullptr);
    EXPECT_EQ(light.color.value().value, 0xFF000000u);
}

TEST_F(TextItem, RightToLeftFirstParagraphAlignsRightUnlessSetExplicitly)
{
    RightToLeftShaper shaper;
    Private::installTextShaper(&shaper);
    Text implicit;
    Text explicitLeft;
    explicitLeft.horizontalAlignment.setValue(Text::AlignLeft);
    for (Text *t : {&implicit, &explicitLeft}) {
        useEngine(*t);
        t->text.setValue(Private::String("\u05D0\u05D1\nab"));
    }
    settle();
    EXPECT_TRUE(implicit.extraFlags & TextLight::FirstParagraphRightToLeft);
    // The second paragraph "ab" runs left to right, which makes the directions mixed.
    EXPECT_TRUE(implicit.extraFlags & TextLight::MixedDirections);
    EXPECT_EQ(implicit.horizontalAlignment.value(), Text::AlignRight);
    // Measuring changes the value without marking it as set by the user. That is what lets the
    // alignment go back to left below, once the text starts left to right.
    EXPECT_FALSE(implicit.horizontalAlignment.wasExplicitlySet());
    EXPECT_EQ(explicitLeft.horizontalAlignment.value(), Text::AlignLeft);

    implicit.text.setValue(Private::String("ab"));
    settle();
    EXPECT_EQ(implicit.horizontalAlignment.value(), Text::AlignLeft);
}

TEST_F(TextItem, MixedDirectionsWithExplicitWidthUseTheWidth)
{
    RightToLeftShaper shaper;
    Private::installTextShaper(&shaper);
    Text text;
    useEngine(text);
    text.width.setValue(200);
    text.text.setValue(Private::String("\u05D0\na"));
    settle();
    // The two lines are 10 px wide each, but with mixed directions the content takes the explicit
    // 200.
    EXPECT_EQ(text.contentWidth(), 200);
    // Rectangle ends are inclusive, so 200 columns span a difference of 199.
    EXPECT_GE(text.bounds.x2, text.bounds.x1 + 199);
}

TEST_F(TextItem, SizeChangesReMeasureOnlyElidingOrWrappingTexts)
{
    Text text;
    useEngine(text);
    text.text.setValue(Private::String("abcdef"));
    settle();
    const int before = counting.boxes;
    // 25 is narrower than the 60 px text, but without eliding or wrapping the size has no effect
    // on the measurement, so no glyph is looked up again.
    text.width.setValue(25);
    text.height.setValue(40);
    settle();
    EXPECT_EQ(counting.boxes, before);
    EXPECT_EQ(text.textWidth, 60);

    text.elide.setValue(Text::ElideRight);
    settle();
    const int elided = counting.boxes;
    EXPECT_GT(elided, before);
    EXPECT_TRUE(text.extraFlags & TextLight::Elided);
    // Now that the text elides, a new width changes which glyphs fit, so the count has to rise
    // once more.
    text.width.setValue(45);
    settle();
    EXPECT_GT(counting.boxes, elided);
}

TEST_F(TextItem, TransparentTextHasAnEmptyDirtyRectangle)
{
    Text text;
    useEngine(text);
    text.text.setValue(Private::String("ab"));
    settle();
    EXPECT_FALSE(dirtyOf(text).isEmpty());
    // The top byte is the alpha value, here 0. The same text gave a filled rectangle just before,
    // so the color alone makes the difference.
    text.color.setValue(PlatformInterface::Rgba32(0x00FF0000u));
    EXPECT_EQ(dirtyOf(text), Rect(0, 0, -1, -1));
}

TEST_F(TextItem, OffsetsFollowAlignmentAndPaddings)
{
    // Text "ab": width 20, bounds y -8..1 (height 10). Item 100 x 50.
    struct Case {
        // For the four sides, -1 leaves the property unset so that `common` applies. A 0 is an
        // explicit value and wins over `common`.
        std::uint8_t h, v;
        int left, right, top, bottom, common;
        int x, y;
    };
    // In the row with alignments 1/1 the right and bottom sides are unset, so both take 3: x is
    // 100 - 20 - 3 = 77 and y is 50 - 10 - 3 = 37. In the first 2/2 row the free space is halved
    // after the paddings are counted: x is (4 + 100 - 20 - 2) / 2 = 41 and y is (50 + 6 - 10 - 2)
    // / 2 = 22.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 4, 0, 6, 0, 0, 4, 6},
        {0, 0, -1, -1, -1, -1, 7, 7, 7}, // the common padding for unset sides
        {1, 0, 0, 5, 0, 0, 0, 100 - 20 - 5, 0},
        {1, 1, 0, -1, 0, -1, 3, 100 - 20 - 3, -8 + 50 - 1 - 3 - 1},
        {2, 2, 4, 2, 6, 2, 0, (4 + 100 - 20 - 2) / 2, (50 + 6 - 10 - 2) / 2},
        {2, 2, 0, 0, 0, 0, 0, 40, 20},
        {3, 3, 4, 4, 4, 4, 0, 0, 0}, // other values: no offset
    };
    for (const Case &c : cases) {
        Text text;
        useEngine(text);
        text.text.setValue(Private::String("ab"));
        text.width.setValue(100);
        text.height.setValue(50);
        text.horizontalAlignment.setValue(static_cast<Text::HAlignment>(c.h));
        text.verticalAlignment.setValue(static_cast<Text::VAlignment>(c.v));
        if (c.left >= 0)
            text.leftPadding.setValue(c.left);
        if (c.right >= 0)
            text.rightPadding.setValue(c.right);
        if (c.top >= 0)
            text.topPadding.setValue(c.top);
        if (c.bottom >= 0)
            text.bottomPadding.setValue(c.bottom);
        // Set after the sides, yet it does not replace a side with its own value: left 4 with
        // common 0 still gives x 4.
        text.padding.setValue(c.common);
        settle();
        // Has to run before the offset is read.
        const Rect dirty = dirtyOf(text);
        EXPECT_EQ(text.offset.x, c.x) << int(c.h) << "/" << int(c.v) << " left " << c.left;
        EXPECT_EQ(text.offset.y, c.y) << int(c.h) << "/" << int(c.v) << " top " << c.top;
        const Rect &b = text.bounds;
        // Horizontally the ink bounds are shifted by the offset. Vertically the offset is already
        // the top edge and not the baseline, so the height of the bounds is added to it. With no
        // offset, "ab" gives rows 0 to 9.
        EXPECT_EQ(dirty, Rect(std::int16_t(b.x1 + c.x), std::int16_t(c.y), std::int16_t(b.x2 + c.x),
                              std::int16_t(c.y + b.height() - 1)));
    }
}

TEST_F(TextItem, TextLightRightToLeftOffsetIsTheRemainingWidth)
{
    RightToLeftShaper shaper;
    Private::installTextShaper(&shaper);
    TextLight text;
    useEngine(text);
    text.text.setValue(Private::String("\u05D0\u05D1"));
    text.width.setValue(70);
    settle();
    dirtyOf(text);
    // The item is 70 wide and the text 20, which leaves 50.
    EXPECT_EQ(text.offset.x, 50);
    EXPECT_EQ(text.offset.y, 0);
}

// Font configurations over the test program's font map (one class, "DejaVu Sans").
class FontConfiguration : public TextItem
{
protected:
    // The cast is unchecked and relies on the configured resolver returning engines of this type.
    // A null result stays null, so callers can still test for it.
    const Private::FontEngineEmber *engineFor(FontConfig &config)
    {
        return static_cast<const Private::FontEngineEmber *>(Private::globalEmberEngineFromConfig(config));
    }
};

TEST_F(FontConfiguration, SizesAndBitsFollowTheConfiguration)
{
    FontConfig config;
    config.family.setValue(Private::String("DejaVu Sans"));
    const Private::FontEngineEmber *e = engineFor(config);
    ASSERT_NE(e, nullptr);
    // 20 px and 8 bits are what an unset size and quality give.
    EXPECT_EQ(e->pixelSize(), 20);
    EXPECT_EQ(e->bitsPerPixel(), 8);
    config.pointSize.setValue(16);
    // A size of 16 points resolves to 24 pixels here.
    EXPECT_EQ(engineFor(config)->pixelSize(), 24);
    config.pixelSize.setValue(30);
    // The pixel size wins over the point size while it is above 0. Setting it to 0 brings back the
    // 24 from the points.
    EXPECT_EQ(engineFor(config)->pixelSize(), 30);
    config.pixelSize.setValue(0);
    EXPECT_EQ(engineFor(config)->pixelSize(), 24);
    config.quality.setValue(1);
    EXPECT_EQ(engineFor(config)->bitsPerPixel(), 1);
    EXPECT_EQ(engineFor(config)->fontClass(), 0);
}

// The class name is the family followed by the words for weight and style. Weight 400 adds no
// word, and an explicit weight wins over the bold flag: 100 with bold gives "Thin". The longest
// accepted name has 99 characters: 92 plus " Italic" is 99 and is looked up, while 93 plus "
// Italic" is 100 and is refused for its length.
TEST_F(FontConfiguration, ClassNamesAndTheirLogs)
{
    struct Case {
        std::string family;
        int weight; // 0: unset
        bool bold;
        bool italic;
        std::string log;
    };
    const std::string invalid = "\". Valid names in the configured Fontmap are: \"DejaVu Sans\".\n";
    const Case cases[] = {
        {"Roboto", 400, false, true, "Invalid font class name: \"Roboto Italic" + invalid},
        {"Roboto", 0, true, false, "Invalid font class name: \"Roboto Bold" + invalid},
        {"Roboto", 100, true, true, "Invalid font class name: \"Roboto Thin Italic" + invalid},
        {"DejaVu Sans", 0, false, false, ""},
        {std::string(99, 'x'), 0, false, false, "Invalid font class name: \"" + std::string(99, 'x') + invalid},
        {std::string(100, 'x'), 0, false, false, "Font class name exceeds the max length of 100\n"},
        {std::string(94, 'x'), 900, false, false, "Font class name exceeds the max length of 100\n"},
        {std::string(92, 'x'), 0, false, true,
         "Invalid font class name: \"" + std::string(92, 'x') + " Italic" + invalid},
        {std::string(93, 'x'), 0, false, true, "Font class name exceeds the max length of 100\n"},
    };
    for (const Case &c : cases) {
        // Clears the output of the previous case, since console() is compared as a whole.
        TestPlatform::instance().clearConsole();
        FontConfig config;
        config.family.setValue(Private::String(c.family.c_str()));
        if (c.weight)
            config.weight.setValue(c.weight);
        if (c.bold)
            config.bold.setValue(true);
        if (c.italic)
            config.italic.setValue(true);
        const Private::FontEngine *e = Private::globalEmberEngineFromConfig(config);
        // An empty expected log means that the engine must be found. The family length in the
        // message tells the long-name cases apart.
        EXPECT_EQ(e == nullptr, !c.log.empty()) << c.family.size();
        EXPECT_EQ(console(), c.log) << c.family.size();
    }
}

TEST_F(FontConfiguration, DefaultFamilyWhenTheFamilyIsEmpty)
{
    const char *saved = Private::oruDefaultFontFamily;
    Private::oruDefaultFontFamily = "DejaVu Sans";
    FontConfig config;
    EXPECT_NE(Private::globalEmberEngineFromConfig(config), nullptr);
    Private::oruDefaultFontFamily = "Roboto";
    EXPECT_EQ(Private::globalEmberEngineFromConfig(config), nullptr);
    // The default family is a global pointer, so later tests would see the changed name. The
    // checks above are EXPECT and not ASSERT, so a failed one still reaches this line.
    Private::oruDefaultFontFamily = saved;
}

TEST_F(FontConfiguration, AMissingClassKeepsThePreviousMeasurement)
{
    // Declared before the item, so it is destroyed after the item that points to it.
    FontConfig config;
    config.family.setValue(Private::String("DejaVu Sans"));
    Text text;
    text.font.setValue(FontPointer::fromConfig(&config));
    text.text.setValue(Private::String("Hello"));
    settle();
    const Rect measured = text.bounds;
    const int width = text.width.value();
    // Without a real first measurement, the comparison with the kept bounds below would prove
    // nothing.
    ASSERT_FALSE(measured.isNull());
    EXPECT_NE(text.fontEngine(), nullptr);

    // The size changes together with the family, so the unchanged bounds show that the new size
    // was not applied without an engine.
    config.family.setValue(Private::String("Nowhere"));
    config.pixelSize.setValue(40);
    settle();
    EXPECT_EQ(text.fontEngine(), nullptr);
    EXPECT_EQ(text.bounds, measured);
    EXPECT_EQ(text.width.value(), width);

    // The configuration drives the item: a bigger size measures bigger.
    config.family.setValue(Private::String("DejaVu Sans"));
    settle();
    // The pixel size is still 40 from above, against the default 20 of the first measurement.
    EXPECT_GT(text.width.value(), width);
}

using FontConfigurationDeathTest = FontConfiguration;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(FontConfigurationDeathTest, OtherWeightsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FontConfig config;
    config.weight.setValue(450);
    EXPECT_DEATH(Private::globalEmberEngineFromConfig(config), fatalReport(51, 68));
}

// Font pointers and their configuration lists.
class FontProperty : public ::testing::Test
{
protected:
    // Static because the probe's callback captures nothing. The count therefore outlives a test,
    // and SetUp has to reset it.
    static inline int calls = 0;

    // How often the property's dependents ran since the last call.
    int notifications()
    {
        Private::ChangeEventBase::emitChangeEvents();
        const int n = calls;
        calls = 0;
        return n;
    }
    void SetUp() override
    {
        // Calls with `remember` set are not counted as notifications.
        probe.callMe = [](Private::ChangeEventBase *, bool remember) {
            if (!remember)
                ++calls;
        };
        probe.registerOn(font);
        // Drops whatever registering queued and the count left by an earlier test, so that each
        // test starts at 0.
        notifications();
    }

    // Declared before `probe`, so the probe is destroyed first, while the property it is
    // registered on still exists.
    Oru::Property<FontPointer> font;
    Private::ChangeEventBaseStaticDependency probe;
};

TEST_F(FontProperty, SameConfigurationNotifiesAgainSameEngineOnce)
{
    FontConfig config;
    MonospaceEngine engine;
    font.setValue(FontPointer::fromConfig(&config));
    EXPECT_EQ(notifications(), 1);
    // Assigning the same configuration again still notifies, whereas repeating the same engine
    // below does not.
    font.setValue(FontPointer::fromConfig(&config));
    EXPECT_EQ(notifications(), 1);
    EXPECT_TRUE(config.isListed(&font));
    font.setValue(FontPointer::fromEngine(&engine));
    EXPECT_EQ(notifications(), 1);
    // Switching to an engine takes the property off the configuration's list.
    EXPECT_FALSE(config.isListed(&font));
    font.setValue(FontPointer::fromEngine(&engine));
    EXPECT_EQ(notifications(), 0);
}

TEST_F(FontProperty, SwitchingConfigurationsMovesBetweenTheirLists)
{
    FontConfig first;
    FontConfig second;
    Oru::Property<FontPointer> other;
    other.setValue(FontPointer::fromConfig(&first));
    font.setValue(FontPointer::fromConfig(&first));
    // Discards the events of the assignments, so the next count comes from the configuration
    // change alone. The probe watches `font`, so `other` adds nothing to it.
    notifications();
    first.pixelSize.setValue(30);
    EXPECT_EQ(notifications(), 1);

    font.setValue(FontPointer::fromConfig(&second));
    EXPECT_FALSE(first.isListed(&font));
    EXPECT_TRUE(first.isListed(&other));
    EXPECT_TRUE(second.isListed(&font));
    notifications();
    first.pixelSize.setValue(40);
    // `font` has left the list of `first`, so a change there no longer reaches its dependents,
    // although `other` is still listed.
    EXPECT_EQ(notifications(), 0);
    second.italic.setValue(true);
    EXPECT_EQ(notifications(), 1);
    // An empty pointer also leaves the list. This matters here because `second` is a local and is
    // destroyed before the fixture's `font`.
    font.setValue(FontPointer());
    EXPECT_FALSE(second.isListed(&font));
}

} // namespace
} // namespace Oru::Testing
