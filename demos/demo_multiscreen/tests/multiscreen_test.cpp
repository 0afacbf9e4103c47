// The multiscreen tree on a test platform with two 720 x 1280 screens: each
// Screen takes its own platform screen, and each layer is as large as its
// two texts (the wider text's width, both heights plus the spacing of 5),
// centred on its screen; each platform screen is shown its own text pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "demos/demo_multiscreen/multiscreen.h"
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

// Repeats passes until all three calls return false in one pass, because a layout can change sizes
// that bindings and other layouts read.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands left of ||, so it runs even when again is already true; the other way
        // round, short-circuiting would skip it.
        again = Private::Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

// Two 720 x 1280 ARGB32 screens drawing into one memory device.
std::unique_ptr<Oru::Testing::CpuDevice> twoScreens()
{
    TestPlatform::instance().reset();
    TestPlatform::configuration().textCacheEnabled = 0;
    std::vector<PlatformInterface::Screen> &screens = TestPlatform::instance().screens();
    // Sized before any item takes a pointer to an element; a later resize could move the elements
    // and leave platformScreen dangling.
    screens.resize(2);
    for (PlatformInterface::Screen &s : screens) {
        s.size = PlatformInterface::Size(720, 1280);
        s.pixelFormat = Oru::PixelFormat_ARGB32;
    }
    auto device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 720, 1280);
    // The platform gets the device's address. Returning the unique_ptr doesn't move the device,
    // but the caller must hold it while frames are drawn.
    TestPlatform::instance().setFrameDevice(&device->device());
    Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
    return device;
}

// Called after the tests' inner block has destroyed the item tree and the Application, so neither
// outlives the runtime.
void restoreGlobals()
{
    Oru::Private::allBehaviorDisabled = true;
    Oru::Private::uninstallRuntime();
}

TEST(MultiscreenDemo, EachScreenTakesItsPlatformScreenAndEachLayerFitsItsTexts)
{
    const auto device = twoScreens();
    std::vector<PlatformInterface::Screen> &screens = TestPlatform::instance().screens();
    {
        Application app;
        multiscreen root;
        app.setRootItem(&root);
        // The sizes and positions read below come from bindings and layouts, which must come to
        // rest first; no engine update runs in this test.
        settle();
        EXPECT_EQ(root.screen.platformScreen, &screens[0]);
        EXPECT_EQ(root.screen_2.platformScreen, &screens[1]);
        struct Pair {
            Private::Items::ItemLayer *layer;
            Private::Items::Text *top, *bottom;
        };
        for (const Pair &p : {Pair{&root.itemlayer, &root.text_, &root.text__2},
                              Pair{&root.itemlayer_2, &root.text__3, &root.text__4}}) {
            const int w = p.layer->width.value(), h = p.layer->height.value();
            EXPECT_EQ(w, std::max(p.top->width.value(), p.bottom->width.value()));
            EXPECT_EQ(h, p.top->height.value() + 5 + p.bottom->height.value());
            EXPECT_GT(w, 0);
            // The cast drops the half pixel of an odd size: a width of 101 gives 360 - 50.5 =
            // 309.5, so x is 309.
            EXPECT_EQ(p.layer->x.value(), static_cast<int>(360 - w * 0.5));
            EXPECT_EQ(p.layer->y.value(), static_cast<int>(640 - h * 0.5));
            EXPECT_EQ(p.layer->colorDepth.value(), Private::Items::LayerBase::Bpp32Alpha);
        }
        EXPECT_EQ(root.itemlayer_2.extras()->z.value(), 1.0);
        EXPECT_GT(root.text__4.width.value(), root.text__2.width.value()) << "\"second screen\" is wider";
        settle();
    }
    restoreGlobals();
}

// Edges are inclusive. The inverted start lets the first pixel set all four through min and max,
// and right stays -1 when no pixel was found.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
};

// What each platform screen is shown: the device's pixels as each screen is
// presented (the screens are drawn one after the other), cleared after.
TEST(MultiscreenDemo, EachPlatformScreenShowsItsOwnTextPair)
{
    const auto device = twoScreens();
    std::vector<PlatformInterface::Screen> &screens = TestPlatform::instance().screens();
    std::map<const PlatformInterface::Screen *, std::vector<std::uint32_t>> shown;
    TestPlatform::instance().setPresentObserver(
        [&](const PlatformInterface::Screen *screen, const PlatformInterface::Rect &) {
            std::vector<std::uint32_t> &pixels = shown[screen];
            // A screen presented again replaces its earlier copy, so shown holds the latest frame
            // of each screen.
            pixels.clear();
            for (int y = 0; y < 1280; ++y)
                for (int x = 0; x < 720; ++x)
                    pixels.push_back(device->pixel32(x, y));
            // Both screens draw into this one device, so clearing it keeps one screen's pixels out
            // of the other's copy. Zero then marks the pixels nothing drew on, which the scan
            // below skips.
            device->fill(std::uint32_t(0));
        });
    {
        Application app;
        multiscreen root;
        app.setRootItem(&root);
        PlatformInterface::updateEngine(0);
        // One engine update has to present both screens, each under its own key.
        ASSERT_EQ(shown.size(), 2u);
        struct Expected {
            const PlatformInterface::Screen *screen;
            Private::Items::ItemLayer *layer;
        };
        Box ink[2];
        int k = 0;
        for (const Expected &e : {Expected{&screens[0], &root.itemlayer}, Expected{&screens[1], &root.itemlayer_2}}) {
            const std::vector<std::uint32_t> &pixels = shown[e.screen];
            ASSERT_EQ(pixels.size(), 720u * 1280u);
            // The layer (drawn in its own coordinates) is green but for the ink of its texts.
            Box drawn;
            for (int y = 0; y < 1280; ++y)
                for (int x = 0; x < 720; ++x) {
                    // Same row order as the observer's copy: pixel (3, 2) is at 2 * 720 + 3 =
                    // 1443.
                    const std::uint32_t p = pixels[std::size_t(y) * 720 + x];
                    if (p == 0)
                        continue;
                    drawn = {std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x),
                             std::max(drawn.bottom, y)};
                    // Anything but the exact opaque green counts as ink, including the blended
                    // edge pixels of the glyphs.
                    if (p != 0xFF41CD52u)
                        ink[k] = {std::min(ink[k].left, x), std::min(ink[k].top, y), std::max(ink[k].right, x),
                                  std::max(ink[k].bottom, y)};
                }
            EXPECT_EQ(drawn.left, 0) << k;
            EXPECT_EQ(drawn.top, 0) << k;
            EXPECT_EQ(drawn.width(), e.layer->width.value()) << k;
            EXPECT_EQ(drawn.bottom - drawn.top + 1, e.layer->height.value()) << k;
            EXPECT_GE(ink[k].right, 0) << "no text on screen " << k;
            ++k;
        }
        // "second screen" is wider than "first screen": its ink spreads further.
        EXPECT_GT(ink[1].width(), ink[0].width());
        // The layer is as wide as its wider text, and glyph ink can stop a little short of a
        // text's advance width, hence the tolerance of 6 pixels.
        EXPECT_NEAR(ink[0].width(), root.itemlayer.width.value(), 6);
        EXPECT_NEAR(ink[1].width(), root.itemlayer_2.width.value(), 6);
        EXPECT_NE(shown[&screens[0]], shown[&screens[1]]);
        // The observer holds shown and device by reference, so it is removed before those locals
        // go out of scope.
        TestPlatform::instance().setPresentObserver(nullptr);
    }
    restoreGlobals();
}

} // namespace
