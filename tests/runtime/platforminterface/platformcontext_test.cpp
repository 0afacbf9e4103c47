/*
 * Exercises the platform interface through its test double, together with the memory device and
 * the layer engine used by other runtime tests. Calls go in through the abstract interface and are
 * checked through the double's own accessors, which expose the call log, clock, console text and
 * allocators. Both routes reach the same global object, so its state carries over from one test to
 * the next until reset() is called.
 */
#include "runtime/platforminterface/platformcontext.h"

#include <gtest/gtest.h>

#include "tests/runtime/support/memorydrawingdevice.h"
#include "tests/runtime/support/recordinglayerengine.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru::PlatformInterface;
using Oru::Platform::getPlatformInstance;
using Oru::Testing::TestPlatform;

class PlatformContextTest : public ::testing::Test
{
protected:
    // The tests compare exact logs, console text and clock values, which leftovers from an earlier
    // test would spoil.
    void SetUp() override { TestPlatform::instance().reset(); }
};

TEST_F(PlatformContextTest, BaseDefaultsOfPartialBufferingAndConfig)
{
    Oru::Platform::PlatformContext *platform = getPlatformInstance();
    // Without partial buffering the answer is 0 pixels, and an update rectangle comes back
    // unchanged.
    EXPECT_EQ(platform->partialBufferPixelCount(nullptr), 0);
    EXPECT_EQ(platform->adjustedPartialUpdateRect(nullptr, Rect(1, 2, 30, 40)), Rect(1, 2, 30, 40));

    // Has to be set before config() is called, because the result is held here as a separate
    // object. The other three values are defaults that this change must not disturb.
    TestPlatform::configuration().renderBandHeight = 32;
    const Oru::Platform::PlatformConfig config = platform->config();
    EXPECT_EQ(config.memoryAlignment, 8);
    EXPECT_EQ(config.glyphStrideAlignment, 16);
    EXPECT_EQ(config.textCacheSize, 0x40000);
    EXPECT_EQ(config.renderBandHeight, 32);
}

TEST_F(PlatformContextTest, TestPlatformRecordsCallsAndKeepsTime)
{
    TestPlatform &platform = TestPlatform::instance();
    Oru::Platform::PlatformContext *context = getPlatformInstance();
    // The clock moves when told to, so 250 is exact after a reset to zero, and the update at 266
    // is 16 later.
    platform.advance(250);
    EXPECT_EQ(context->currentTimestamp(), 250u);
    context->scheduleEngineUpdate(266);
    EXPECT_EQ(platform.scheduledUpdate(), 266u);
    context->beginFrame(nullptr, Rect(0, 0, 9, 9), -1);
    context->endFrame(nullptr);
    // With nothing scripted the platform reports no late frames and the largest 32-bit int as
    // slack.
    const Oru::Platform::FrameStatistics stats = context->presentFrame(nullptr, Rect(0, 0, 9, 9));
    EXPECT_EQ(stats.lateFrames, 0);
    EXPECT_EQ(stats.slack, 2147483647);
    // Comparing the whole vector also proves the order, and that advance() and currentTimestamp()
    // leave no entry.
    EXPECT_EQ(platform.calls(), (std::vector<std::string>{"scheduleEngineUpdate 266", "beginFrame 0 0 9 9 -1",
                                                          "endFrame", "presentFrame 0 0 9 9"}));
    unsigned count = 0;
    const Screen *screens = context->availableScreens(count);
    // Stops the test before screens[0] is read from an empty list.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(screens[0].size, Size(540, 960));
    const double r = context->rand();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
}

TEST_F(PlatformContextTest, ConsoleIsCaptured)
{
    getPlatformInstance()->consoleWrite('o');
    getPlatformInstance()->consoleWrite('k');
    EXPECT_EQ(TestPlatform::instance().console(), "ok");
}

TEST_F(PlatformContextTest, AllocatorPerTypeAndUnavailableTypes)
{
    TestPlatform &platform = TestPlatform::instance();
    MemoryAllocator *cache = platform.memoryAllocator(MemoryAllocator::ImageResourceCache);
    MemoryAllocator *preload = platform.memoryAllocator(MemoryAllocator::PreloadedImageData);
    ASSERT_NE(cache, nullptr);
    EXPECT_NE(cache, preload);
    // Allocation goes through the interface, while the count is read from the concrete allocator
    // of the same type. It rises to 1 and returns to 0 when the block is freed.
    void *block = cache->allocate(64, MemoryAllocator::DefaultUsage);
    EXPECT_EQ(platform.allocator(MemoryAllocator::ImageResourceCache).liveBlocks(), 1);
    cache->free(block);
    EXPECT_EQ(platform.allocator(MemoryAllocator::ImageResourceCache).liveBlocks(), 0);
    // A type that is switched off yields a null pointer, so callers have to check before
    // allocating.
    platform.setAllocatorAvailable(MemoryAllocator::GpuPreprocessCache, false);
    EXPECT_EQ(platform.memoryAllocator(MemoryAllocator::GpuPreprocessCache), nullptr);
}

TEST(ScreenTest, DefaultApplicationSize)
{
    Screen screen;
    screen.size = Size(540, 960);
    EXPECT_EQ(screen.defaultApplicationSize(), Size(540, 960));
    // One zero dimension is enough to discard the application size; the result is the full screen
    // size, not a mix of the two.
    screen.applicationSize = Size(0, 100);
    EXPECT_EQ(screen.defaultApplicationSize(), Size(540, 960));
    screen.applicationSize = Size(320, 240);
    EXPECT_EQ(screen.defaultApplicationSize(), Size(320, 240));
}

} // namespace

namespace {

TEST(TestPlatformScriptTest, ScriptedStatisticsExecHandlerAndFrameDevice)
{
    using Oru::Testing::TestPlatform;
    TestPlatform &platform = TestPlatform::instance();
    // This test does not use the fixture, so it has to reset the shared platform itself.
    platform.reset();
    // Entries are {lateFrames, slack}, and one is used up by each presentFrame: 2 late frames
    // first, slack 5 next, the fixed values after that.
    platform.scriptFrameStatistics({{2, 0}, {-1, 5}});
    const Oru::PlatformInterface::Rect r(0, 0, 1, 1);
    EXPECT_EQ(platform.presentFrame(nullptr, r).lateFrames, 2);
    EXPECT_EQ(platform.presentFrame(nullptr, r).slack, 5);
    EXPECT_EQ(platform.presentFrame(nullptr, r).slack, 2147483647); // back to the fixed statistics

    Oru::Testing::MemoryDrawingDevice memory(Oru::PixelFormat_RGB565, 10, 4);
    // 10 pixels of 2 bytes make 20, with no padding added at this width.
    EXPECT_EQ(memory.device().bytesPerLine, 20);
    platform.setFrameDevice(&memory.device());
    EXPECT_EQ(platform.beginFrame(nullptr, r, -1), &memory.device());

    int runs = 0;
    platform.setExecHandler([&] { ++runs; });
    platform.exec();
    EXPECT_EQ(runs, 1);
    // Drops the handler, which holds a reference to the local counter; the exec() that follows
    // runs nothing and the count stays 1.
    platform.reset();
    platform.exec();
    EXPECT_EQ(runs, 1);
}

} // namespace

namespace {

TEST(RecordingLayerEngineTest, HandsOutHandlesRecordsPropertiesAndCanRefuse)
{
    Oru::Testing::RecordingLayerEngine engine;
    Oru::PlatformInterface::ItemLayerProperties item;
    item.enabled = 1;
    item.size = Oru::PlatformInterface::Size(540, 960);
    item.renderingHints = 4;
    item.colorDepth = 2;
    Oru::PlatformInterface::LayerEngine &layers = engine;
    auto *sprite = layers.allocateSpriteLayer(nullptr, Oru::PlatformInterface::SpriteLayerProperties{});
    auto *first = layers.allocateItemLayer(nullptr, item, sprite);
    // The change comes after the allocation, whose log entry still shows position 0 0; the update
    // entry shows 10 20.
    item.position = Oru::PlatformInterface::Point(10, 20);
    layers.updateItemLayer(first, item);
    layers.deallocateItemLayer(first);
    // A refused allocation returns null but is still logged, with handle 0. A null parent is
    // written as 0 too.
    engine.setRefusing(true);
    EXPECT_EQ(layers.allocateImageLayer(nullptr, Oru::PlatformInterface::ImageLayerProperties{}, nullptr), nullptr);
    EXPECT_EQ(engine.calls(),
              (std::vector<std::string>{
                  "allocateSpriteLayer 1: z 0 enabled 0 opacity 1 at 0 0 size 0 0 hints 0 depth 0",
                  "allocateItemLayer 2 in 1: z 0 enabled 1 opacity 1 at 0 0 size 540 960 hints 4 depth 2",
                  "updateItemLayer 2: z 0 enabled 1 opacity 1 at 10 20 size 540 960 hints 4 depth 2",
                  "deallocateItemLayer 2",
                  "allocateImageLayer 0 in 0: z 0 enabled 0 opacity 1 at 0 0 value 0",
              }));
}

} // namespace
