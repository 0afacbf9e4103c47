// The frame pipeline against the test platform's call log: first frames,
// partial repaint of one change, double buffering, presenting, alpha layers,
// render bands and the partial-buffer strips.
#include "runtime/items/layoutitem.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/text/textcache.h"
#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;
using Strings = std::vector<std::string>;

class FramePipelineTest : public FrameFixture
{
};

TEST_F(FramePipelineTest, RepaintWithoutRootDoesNothing)
{
    // Without a root the frame ends before it is counted, unlike an idle frame with a root, which
    // still advances frameCount.
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(app->frameCount, 0u);
}

TEST_F(FramePipelineTest, FirstFrameDrawsTheWholeLayer)
{
    install();
    // Rectangles are logged with inclusive corners, so 0 0 63 47 is the whole 64 by 48 layer. The
    // last number of beginFrame is the expected frame duration, -1 while nothing is animating.
    EXPECT_EQ(frame(), (Strings{"beginFrame 0 0 63 47 -1", "endFrame", "presentFrame 0 0 63 47"}));
    EXPECT_EQ(app->frameCount, 1u);
    EXPECT_EQ(app->lastPresentedFrame, 1u);
    EXPECT_EQ(pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(pixel(41, 6), 0xFF0000FFu);
    // Nothing changed: nothing drawn, nothing presented.
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(app->frameCount, 2u);
}

// After a presented frame the pipeline counts as animating: a frame should
// last max(refresh interval, multiplier) = 1 display frame.
TEST_F(FramePipelineTest, OneChangeRepaintsOnlyItsArea)
{
    install();
    frame();
    // Filling the buffer with the guard colour first makes every pixel the frame writes stand out,
    // which is how the tests tell drawn areas from untouched ones.
    fillGuard();
    scene->right.color.setValue(Rgba32(0xFF00FF00u));
    EXPECT_EQ(frame(), (Strings{"beginFrame 40 5 49 14 1", "endFrame", "presentFrame 40 5 49 14"}));
    EXPECT_EQ(changedArea(), Rect(40, 5, 49, 14));
    EXPECT_EQ(pixel(45, 10), 0xFF00FF00u);
}

TEST_F(FramePipelineTest, MovedItemRepaintsItsOldAndNewPlace)
{
    install();
    frame();
    fillGuard();
    // The square leaves x 5 to 14 for x 20 to 29. beginFrame reports the bounding box 5 to 29, but
    // x 15 to 19 belongs to neither place, so pixel 17 keeps the guard.
    scene->left.x.setValue(20);
    const Strings calls = frame();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "beginFrame 5 5 29 14 1");
    // The region leaves the gap between the two places alone.
    EXPECT_EQ(changedArea(), Rect(5, 5, 29, 14));
    EXPECT_EQ(pixel(17, 10), Guard);
    EXPECT_EQ(pixel(22, 10), 0xFFFF0000u);
}

TEST_F(FramePipelineTest, DoubleBufferingRepaintsThePreviousFrameToo)
{
    platform().setBufferingType(Oru::Platform::DoubleBuffering);
    install();
    frame();
    // This idle frame does not use up the area owed to the other buffer, and it ends the animating
    // state, hence the -1 in the next beginFrame.
    frame();
    scene->left.color.setValue(Rgba32(0xFF00FF00u));
    EXPECT_EQ(frame(), (Strings{"beginFrame 0 0 63 47 -1", "endFrame", "presentFrame 0 0 63 47"}))
        << "the first frame's full area is still due in the other buffer";
    scene->right.color.setValue(Rgba32(0xFF00FF00u));
    fillGuard();
    const Strings calls = frame();
    // The box joins this frame's x 40 to 49 with the previous change at x 5 to 14. Only the area
    // that changed in the previous frame is carried over, not the full layer it had to repaint.
    EXPECT_EQ(calls[0], "beginFrame 5 5 49 14 1");
    // Drawn: this frame's rectangle and the previous frame's, not the gap.
    EXPECT_EQ(pixel(6, 6), 0xFF00FF00u);
    EXPECT_EQ(pixel(45, 6), 0xFF00FF00u);
    EXPECT_EQ(pixel(30, 6), Guard);
}

TEST_F(FramePipelineTest, BackgroundColourPresentsOnlyWhenItDiffers)
{
    install();
    frame();
    screen()->backgroundColor.setValue(platform().screens()[0].backgroundColor);
    EXPECT_TRUE(frame().empty());
    // A new background needs no drawing in the layer, so the frame only presents, with an empty
    // rectangle whose right and bottom edges are -1.
    screen()->backgroundColor.setValue(Rgba32(0xFF112233u));
    EXPECT_EQ(frame(), (Strings{"presentFrame 0 0 -1 -1"}));
    EXPECT_EQ(platform().screens()[0].backgroundColor, Rgba32(0xFF112233u));
}

TEST_F(FramePipelineTest, AlphaLayersAreClearedBeforeDrawing)
{
    install();
    ASSERT_EQ(layer()->colorDepth.value(), Items::LayerBase::Bpp32Alpha) << "the wrapper of an ARGB32 screen";
    frame();
    // Source composition with colour 0 overwrites the old pixels with transparency; blending a
    // transparent colour over them would leave them in place. The clear must come first, or it
    // would erase the items.
    EXPECT_EQ(engine.fills.front(), "0 0 63 47 source 0");
    scene->left.color.setValue(Rgba32(0xFF00FF00u));
    frame();
    EXPECT_EQ(engine.fills.front(), "5 5 14 14 source 0");

    // Without alpha there is no transparency to restore, so no fill may use source composition any
    // more.
    layer()->colorDepth.setValue(Items::LayerBase::Bpp32);
    scene->left.color.setValue(Rgba32(0xFFFFFFFFu));
    frame();
    for (const std::string &fill : engine.fills)
        EXPECT_EQ(fill.find("source"), std::string::npos) << fill;
}

TEST_F(FramePipelineTest, RefreshIntervalDrawsEveryNthFrame)
{
    install();
    int step = 0;
    auto changeAndDraw = [&] {
        scene->left.x.setValue(5 + (++step % 7));
        return !frame().empty();
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(changeAndDraw());
    layer()->refreshInterval.setValue(3);
    std::vector<unsigned> drawnAt;
    for (int i = 0; i < 9; ++i) {
        // The counter is read before the frame because the frame advances it, whether or not it
        // draws.
        const unsigned counter = app->skipFrameCounter;
        if (changeAndDraw())
            drawnAt.push_back(counter);
    }
    // The nine frames run at counters 4 to 12, and those divisible by 3 draw. The rhythm follows
    // the counter, not the moment the interval was set.
    EXPECT_EQ(drawnAt, (std::vector<unsigned>{6, 9, 12}));
    EXPECT_EQ(app->maxRefreshInterval, 3);
}

TEST_F(FramePipelineTest, RenderBandsCutTheClip)
{
    // The fixture's application goes first, and its successor is created only once the screen
    // size, pixel format and frame device are in place. The tall device shares the fixture's
    // engine, so its fills land in the same log.
    app.reset();
    TestPlatform::configuration().renderBandHeight = 100;
    platform().screens()[0].size = Oru::PlatformInterface::Size(20, 250);
    platform().screens()[0].pixelFormat = Oru::PixelFormat_RGB32;
    Oru::Testing::MemoryDrawingDevice tall(Oru::PixelFormat_ARGB32, 20, 250, 0, &engine);
    platform().setFrameDevice(&tall.device());
    app = std::make_unique<Oru::Application>();
    Items::Rectangle rect;
    rect.width.setValue(20);
    rect.height.setValue(250);
    app->setRootItem(&rect);
    frame();
    // 250 rows in bands of 100 give rows 0 to 99, 100 to 199 and a short last band of 50. The
    // colour is opaque white in decimal, and an RGB32 screen gets no clearing fill.
    EXPECT_EQ(engine.fills, (std::vector<std::string>{"0 0 19 99 over 4294967295", "0 100 19 199 over 4294967295",
                                                      "0 200 19 249 over 4294967295"}));
}

TEST_F(FramePipelineTest, WhileTheMultiplierIsFourEveryFourthFrameIsDrawn)
{
    install();
    int step = 0;
    auto changeAndDraw = [&] {
        scene->left.x.setValue(5 + (++step % 7));
        return !frame().empty();
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(changeAndDraw());
    // The frame at counter 4 reports three late frames, so the multiplier goes from 1 to 4. Later
    // frames keep reporting the same, but four is the cap. Counters 5 to 14 follow, of which 8 and
    // 12 divide by 4.
    platform().setFrameStatistics({3, 0});
    ASSERT_TRUE(changeAndDraw());
    ASSERT_EQ(app->frameIntervalMultiplier, 4);
    std::vector<unsigned> drawnAt;
    for (int i = 0; i < 10; ++i) {
        const unsigned counter = app->skipFrameCounter;
        if (changeAndDraw())
            drawnAt.push_back(counter);
    }
    EXPECT_EQ(drawnAt, (std::vector<unsigned>{8, 12}));
}

TEST_F(FramePipelineTest, ColourDepthAboveFiveStopsTheFrame)
{
    Oru::Testing::RecordingLayerEngine layers;
    platform().setLayerEngine(&layers);
    install();
    layer()->colorDepth.setValue(static_cast<Items::LayerBase::ColorDepth>(6));
    // The death test runs the frame in a child process, so this process carries on and must still
    // detach the local layer engine before it goes out of scope.
    EXPECT_DEATH(frame(), "line: 89, params: 6");
    platform().setLayerEngine(nullptr);
}

TEST_F(FramePipelineTest, TheEngineRunsLayoutsBeforeTheFirstFrame)
{
    install();
    EXPECT_EQ(framePipeline.runLayouts, &Items::LayoutItem::processDirtyLayouts);
}

// Takes the orphaned entries the sweep frees, so a test sees which went.
struct FreedEntries : Oru::PlatformInterface::MemoryAllocator {
    std::vector<void *> freed;
    // The block is only noted and never released, because the entries live in an array on the
    // test's stack.
    void free(void *block) override { freed.push_back(block); }
};

TEST_F(FramePipelineTest, TextCacheAgesOncePerFrameWhenEnabled)
{
    install();
    // Three orphans, each old enough to go in the sweep of frame 0, 1 or 2
    // and not earlier.
    const unsigned maxAge = unsigned(TestPlatform::configuration().textCacheMaxAge);
    TextCacheEntry orphans[3] = {};
    for (unsigned sweptAt = 0; sweptAt < 3; ++sweptAt) {
        TextCacheEntry &entry = orphans[sweptAt];
        // The subtraction wraps around on purpose. With a maximum age of 5, the first entry gets
        // -6 as an unsigned value, so at frame 0 its age is 6 and it goes, while the second has
        // age 5 and stays until frame 1.
        entry.lastUsed = sweptAt - maxAge - 1;
        entry.next = sweptAt == 2 ? nullptr : &orphans[sweptAt + 1];
        entry.previous = sweptAt == 0 ? nullptr : &orphans[sweptAt - 1];
    }
    FreedEntries pool;
    textCacheAllocator = &pool;
    TextCacheEntry::textCache = &orphans[0];
    TextCacheEntry::hasEntriesPendingCleanup = true;
    GraphicsDevice::m_textCacheEnabled = true;

    frame();
    EXPECT_EQ(pool.freed, (std::vector<void *>{&orphans[0]}));
    frame();
    EXPECT_EQ(pool.freed, (std::vector<void *>{&orphans[0], &orphans[1]}));
    // The third orphan is due in the coming frame. With the cache switched off no sweep runs, so
    // it stays and is now the head of the list.
    TestPlatform::configuration().textCacheEnabled = 0;
    frame();
    EXPECT_EQ(pool.freed, (std::vector<void *>{&orphans[0], &orphans[1]}));
    EXPECT_EQ(TextCacheEntry::textCache, &orphans[2]);

    // These are globals that point at locals of this test; left set, they would dangle and affect
    // later tests.
    GraphicsDevice::m_textCacheEnabled = false;
    TextCacheEntry::hasEntriesPendingCleanup = false;
    TextCacheEntry::textCache = nullptr;
    textCacheAllocator = nullptr;
}

TEST(FramePipelineStrips, StripsFitThePartialBuffer)
{
    std::vector<std::string> strips;
    auto record = [&](const Rect &r) { strips.push_back(text(r)); };
    // A strip takes as many whole rows as fit: 3200 / 480 gives 6 rows, so 20 rows split into 6,
    // 6, 6 and 2.
    Frame::forEachStrip(Rect(0, 0, 479, 19), 3200, record);
    EXPECT_EQ(strips, (std::vector<std::string>{"0 0 479 5", "0 6 479 11", "0 12 479 17", "0 18 479 19"}));
    strips.clear();
    // The right edge 9 lies left of the left edge 10, which makes the width zero. A default
    // rectangle is empty too.
    Frame::forEachStrip(Rect(10, 10, 9, 20), 3200, record);
    Frame::forEachStrip(Rect(), 3200, record);
    EXPECT_TRUE(strips.empty()) << "an empty rectangle has no strips";
    // A single row of 481 pixels exceeds the 480-pixel buffer, so no strip can be formed; the
    // message carries both numbers.
    EXPECT_DEATH(Frame::forEachStrip(Rect(0, 0, 480, 0), 480, record), "line: 946, params: 481, 480");
}

TEST_F(FramePipelineTest, PartialBuffersAreDrawnStripByStrip)
{
    platform().setBufferingType(Oru::Platform::PartialBuffering);
    // 640 pixels hold ten rows of 64, so the 48 rows take four full strips and one of eight. Each
    // strip has its own beginFrame and endFrame, but presenting happens once, for the whole area.
    platform().setPartialBufferPixelCount(64 * 10);
    install();
    EXPECT_EQ(frame(), (Strings{"beginFrame 0 0 63 9 -1", "endFrame", "beginFrame 0 10 63 19 -1", "endFrame",
                                "beginFrame 0 20 63 29 -1", "endFrame", "beginFrame 0 30 63 39 -1", "endFrame",
                                "beginFrame 0 40 63 47 -1", "endFrame", "presentFrame 0 0 63 47"}));
    // Each strip starts at the device's origin; the red square spans the
    // first two strips.
    const std::vector<std::string> expected{"0 0 63 9 source 0",         "5 5 14 9 over 4294901760",
                                            "40 5 49 9 over 4278190335", "0 0 63 9 source 0",
                                            "5 0 14 4 over 4294901760",  "40 0 49 4 over 4278190335"};
    // The squares cover layer rows 5 to 14. The second strip begins at row 10, so their remaining
    // rows 10 to 14 are drawn at 0 to 4, and each strip is cleared anew. The large numbers are
    // opaque red and opaque blue in decimal.
    ASSERT_GE(engine.fills.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(engine.fills.begin(), engine.fills.begin() + 6), expected);
}

// A layout that grows its child, whose size change asks for the layout again.
struct RestlessLayout : Items::LayoutItem {
    // Members are constructed before the constructor body runs, so the child already exists when
    // it is appended.
    RestlessLayout() { Items::ItemBase::appendChild(this, &child); }
    bool doLayout() override
    {
        // The width is different after each pass, so a pass always creates the need for another
        // and the layout can never settle.
        child.width.setValue(child.width.value() + 1);
        return true;
    }
    Items::Item child;
};

TEST_F(FramePipelineTest, LayoutsThatNeverSettleAreFatal)
{
    install();
    frame();
    RestlessLayout restless;
    Items::ItemBase::appendChild(scene.get(), &restless);
    // The pipeline must give up with a fatal error here, since repeating until the layouts are
    // clean would never end.
    EXPECT_DEATH(frame(), "line: 856");
}

TEST_F(FramePipelineTest, PartialBufferingWithoutABufferIsFatal)
{
    // Unlike the strip test, no pixel count is set. Installing still succeeds; the error comes
    // only when a frame needs the buffer.
    platform().setBufferingType(Oru::Platform::PartialBuffering);
    install();
    EXPECT_DEATH(frame(), "line: 936");
}

} // namespace
