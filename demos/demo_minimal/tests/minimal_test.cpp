// The minimal tree on the test platform: the text centred by its formula,
// half the parent in integers minus half the text's measured size,
// truncated, for several root sizes.
#include <gtest/gtest.h>

#include <memory>

#include "demos/demo_minimal/minimal.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::Testing::TestPlatform;
namespace Items = Oru::Private::Items;

// Brings bindings and layouts to rest. Change events can make a layout dirty and a layout can
// cause new change events, so the passes repeat until one finds nothing to do.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of the || so that it runs even when again is already true.
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

// Sets no screen size and no root item: each test builds its own root and calls settle() before
// reading it.
class MinimalDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        app = std::make_unique<Oru::Application>();
    }
    void TearDown() override
    {
        // Delivers changes still pending before the application goes.
        settle();
        app.reset();
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    std::unique_ptr<Oru::Application> app;
};

TEST_F(MinimalDemo, TheTextIsCentredByHalfTheRootInIntegersMinusHalfItsMeasuredSize)
{
    struct Case {
        int width, height;
    };
    // The odd sizes check the rounding up of the half: 541 gives 271, 961 gives 481 and 51 gives
    // 26.
    for (const Case c : {Case{540, 960}, Case{720, 1280}, Case{541, 961}, Case{100, 51}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        minimal root;
        root.width.setValue(c.width);
        root.height.setValue(c.height);
        settle();
        // The text's size is read back, not assumed, so the check does not depend on font metrics.
        const int w = root.text_.width.value(), h = root.text_.height.value();
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const int halfWidth = (c.width + 1) / 2, halfHeight = (c.height + 1) / 2;
        EXPECT_EQ(root.text_.x.value(), static_cast<int>(halfWidth - w * 0.5));
        EXPECT_EQ(root.text_.y.value(), static_cast<int>(halfHeight - h * 0.5));
    }
    // 360 - 85.5 = 274.5 and 361 - 85.5 = 275.5; both lose their fraction.
    EXPECT_EQ(minimal::centred(720, 171), 274);
    EXPECT_EQ(minimal::centred(721, 171), 275);
    // Toward zero, not down.
    EXPECT_EQ(minimal::centred(100, 301), -100);
}

TEST_F(MinimalDemo, TheRootIsGreenAndTheTextOrviaInTheDefaultColour)
{
    minimal root;
    settle();
    EXPECT_EQ(root.color.value(), Oru::PlatformInterface::Rgba32(0xFF41CD52u));
    // The component sets no text colour, so opaque black is the text item's own default.
    EXPECT_EQ(root.text_.color.value(), Oru::PlatformInterface::Rgba32(0xFF000000u));
    const Oru::Private::String text = root.text_.text.value();
    // Must not be null, as the std::string below is built from this pointer and the length.
    ASSERT_NE(text.maybeUtf8(), nullptr);
    EXPECT_EQ(std::string(text.maybeUtf8(), text.lengthField()), "Orvia");
    EXPECT_TRUE(root.text_.font.value().isEngine());
}

} // namespace
