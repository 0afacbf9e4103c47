// The styling tree on a 720 x 1280 test screen: the root takes the screen's
// size and the column stands centred on (360, 640).
#include <gtest/gtest.h>

#include <memory>

#include "demos/demo_styling/styling.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru;
using Oru::Testing::TestPlatform;

// Repeats change events and layouts until a full pass reports no work: a layout can change sizes
// that bindings read, and a binding can make a layout dirty again.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of || so that it runs even when again is already true; the other
        // way round, short-circuiting would skip it.
        again = Private::Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

TEST(StylingDemo, TheRootFillsTheScreenAndTheColumnIsCentred)
{
    TestPlatform::instance().reset();
    TestPlatform::configuration().textCacheEnabled = 0;
    TestPlatform::instance().screens()[0].size = Oru::PlatformInterface::Size(720, 1280);
    TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
    auto device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 720, 1280);
    TestPlatform::instance().setFrameDevice(&device->device());
    Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
    {
        // The inner block ends the root first and then the application, both before the runtime is
        // uninstalled below.
        Application app;
        styling root;
        app.setRootItem(&root);
        settle();
        EXPECT_EQ(root.width.value(), 720);
        EXPECT_EQ(root.height.value(), 1280);
        const int w = root.column.width.value(), h = root.column.height.value();
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        // Repeats the binding's arithmetic, including the cut towards zero, so odd sizes match
        // too: a width of 75 gives 360 - 37.5 = 322.5, then 322.
        EXPECT_EQ(root.column.x.value(), static_cast<int>(360 - w * 0.5));
        EXPECT_EQ(root.column.y.value(), static_cast<int>(640 - h * 0.5));
        // The button over the check box.
        EXPECT_EQ(root.button.y.value(), 0);
        // At least the button's height, not exactly it, so the column may put spacing between the
        // two.
        EXPECT_GE(root.checkbox.y.value(), root.button.height.value());
        EXPECT_FALSE(root.checkbox.checked.value());
        settle();
    }
    Oru::Private::allBehaviorDisabled = true;
    Oru::Private::uninstallRuntime();
}

} // namespace
