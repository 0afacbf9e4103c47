// The multiscreen tree on a test platform with two 720 x 1280 screens: each
// Screen takes its own platform screen, and each layer is as large as its
// two texts (the wider text's width, both heights plus the spacing of 5),
// centred on its screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "demos/demo_multiscreen/multiscreen.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/framepipeline.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru;
using Oru::Testing::TestPlatform;

void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        again = Private::Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

TEST(MultiscreenDemo, EachScreenTakesItsPlatformScreenAndEachLayerFitsItsTexts)
{
    TestPlatform::instance().reset();
    TestPlatform::configuration().textCacheEnabled = 0;
    std::vector<PlatformInterface::Screen> &screens = TestPlatform::instance().screens();
    screens.resize(2);
    for (PlatformInterface::Screen &s : screens) {
        s.size = PlatformInterface::Size(720, 1280);
        s.pixelFormat = Oru::PixelFormat_ARGB32;
    }
    auto device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 720, 1280);
    TestPlatform::instance().setFrameDevice(&device->device());
    Oru::Private::installFramePipeline();
    Oru::Private::installStaticTextBuild();
    {
        Application app;
        multiscreen root;
        app.setRootItem(&root);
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
            EXPECT_EQ(p.layer->x.value(), static_cast<int>(360 - w * 0.5));
            EXPECT_EQ(p.layer->y.value(), static_cast<int>(640 - h * 0.5));
            EXPECT_EQ(p.layer->colorDepth.value(), Private::Items::LayerBase::Bpp32Alpha);
        }
        EXPECT_EQ(root.itemlayer_2.extras()->z.value(), 1.0);
        EXPECT_GT(root.text__4.width.value(), root.text__2.width.value()) << "\"second screen\" is wider";
        settle();
    }
    Oru::Private::allBehaviorDisabled = true;
    Oru::Private::textCacheLifetime = {};
    Oru::Private::fontEngineResolver = &Oru::Private::resolveFontEnginePlainly;
}

} // namespace
