// The text cache: the pool's set-up and release, filling, eviction by age
// and budget, orphans and the sweep, the fill callbacks, and cached drawing
// against direct drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/board/fixed_size_block_allocator.h"
#include "platform/board/text_cache_pool.h"
#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/transformbase.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textcachepool.h"
#include "runtime/text/textitem.h"
#include "runtime/text/textrender.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::AlphaMap;
using Private::GraphicsDevice;
using Private::TextCacheEntry;
using Private::Items::Text;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using Blocks = Platform::FixedSizeBlockAllocator<1024>;

// The board's pool, recording the range it manages and able to refuse the
// path buffers (usage 1).
struct RecordingPool {
    // The pool type is a set of plain function pointers without a context argument, so the tests
    // reach the allocator through static state. It outlasts a test, hence the reset of the refusal
    // in SetUp().
    static inline std::size_t managedBytes = 0;
    static inline bool refusePathBuffers = false;

    class Allocator : public Blocks
    {
    public:
        using Blocks::Blocks;
        void *allocate(unsigned size, UsagePattern pattern) override
        {
            // Other usages still go through, so a cache entry can be allocated and then fail on
            // its path buffers.
            if (refusePathBuffers && pattern == 1)
                return nullptr;
            return Blocks::allocate(size, pattern);
        }
    };

    // Builds the allocator in memory the caller provides and hands it the range from begin to end.
    // destruct() therefore runs the destructor and frees nothing.
    static PlatformInterface::MemoryAllocator *construct(void *place, void *begin, void *end)
    {
        managedBytes = std::size_t(static_cast<char *>(end) - static_cast<char *>(begin));
        return new (place) Allocator(begin, end);
    }
    static void destruct(PlatformInterface::MemoryAllocator *a) { static_cast<Allocator *>(a)->~Allocator(); }
    static unsigned used(const PlatformInterface::MemoryAllocator *a)
    {
        return static_cast<const Allocator *>(a)->heap().bytesInUse();
    }
    // The size comes first because the runtime has to provide the place for the allocator object
    // before construct() can run.
    static constexpr Private::TextCachePoolType type{sizeof(Allocator), &construct, &destruct, &used};
};

// The application is not created in SetUp(): the cache settings are read when it starts, so a test
// changes the configuration first and then calls start().
class TextCache : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        Private::installRuntime({.text = Private::constructEmberTextBuild(), .textCachePool = &RecordingPool::type});
        RecordingPool::refusePathBuffers = false;
    }
    void TearDown() override
    {
        // Delivers pending changes while the items and the application still exist. After that the
        // items go, then the application, then the runtime it was started on.
        Private::ChangeEventBase::emitChangeEvents();
        items.clear();
        app.reset();
        Private::uninstallRuntime();
        TextTest::TearDown();
    }

    void start() { app = std::make_unique<Private::Application>(); }
    // Valid between start() and the end of the application, as textCacheAllocator is null
    // afterwards, and as long as RecordingPool is the installed pool type, because the cast is
    // unchecked.
    const Platform::FixedSizeBlockHeap &heap() const
    {
        return static_cast<const Blocks *>(Private::textCacheAllocator)->heap();
    }

    Text &addText(const char *s, const Private::FontEngine *engine = nullptr)
    {
        // Held by pointer, so the reference returned here stays valid when further items make the
        // vector grow.
        items.push_back(std::make_unique<Text>());
        Text &t = *items.back();
        if (engine)
            t.font.setValue(Private::FontPointer::fromEngine(engine));
        t.text.setValue(Private::String(s));
        // Lets the item take up its new font and text before it is drawn.
        Private::ChangeEventBase::emitChangeEvents();
        return t;
    }

    // Draws the item in frame at position into device.
    void draw(Text &t, unsigned frame, CpuDevice &device, Point position = Point(), const Rect *clip = nullptr)
    {
        // The frame number is set by hand. It is what an entry stores as lastUsed, so tests decide
        // the age of entries through it.
        app->frameCount = frame;
        Rect dirty;
        t.renderNode(Private::Items::ItemBase::RefreshNode, &dirty);
        GraphicsDevice graphics(&device.device());
        // Rect includes its last row and column, hence size - 1 when no clip is given.
        graphics.clipRect =
            clip ? *clip : Rect(0, 0, std::int16_t(device->size.width - 1), std::int16_t(device->size.height - 1));
        Private::renderTextNode(&graphics, &t.node, position);
    }

    std::unique_ptr<Private::Application> app;
    std::vector<std::unique_ptr<Text>> items;
};

TEST_F(TextCache, BoardConfigurationGivesThePoolAndItsBlocks)
{
    start();
    EXPECT_TRUE(GraphicsDevice::m_textCacheEnabled);
    EXPECT_EQ(GraphicsDevice::m_maxTextCacheSize, 0x40000);
    ASSERT_NE(Private::memoryPoolPtr, nullptr);
    // The pool is 0x40000 + 1023 + 1024 bytes; the heap manages all but its last byte.
    EXPECT_EQ(RecordingPool::managedBytes, std::size_t(0x40000 + 1023 + 1024 - 1));
    EXPECT_EQ(heap().tableBlockCount(), 2u);
    EXPECT_EQ(heap().blockCount(), 255u);
    // The pool is one block from an allocator of its own, and ending the application gives that
    // block back.
    EXPECT_EQ(TestPlatform::instance().allocator(PlatformInterface::MemoryAllocator::TextCachePool).liveBlocks(), 1);
    app.reset();
    EXPECT_FALSE(GraphicsDevice::m_textCacheEnabled);
    EXPECT_EQ(Private::textCacheAllocator, nullptr);
    EXPECT_EQ(TestPlatform::instance().allocator(PlatformInterface::MemoryAllocator::TextCachePool).liveBlocks(), 0);
}

TEST_F(TextCache, BudgetIsRoundedUpAndZeroMeansTheDefault)
{
    // A budget becomes whole 1024-byte blocks: 1 gives 1024, 1024 stays and 1025 gives 2048. Zero
    // does not switch the cache off but selects 0x6000.
    const struct {
        int configured, budget;
    } cases[] = {{0, 0x6000}, {1, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto &c : cases) {
        TestPlatform::configuration().textCacheSize = c.configured;
        start();
        EXPECT_EQ(GraphicsDevice::m_maxTextCacheSize, c.budget) << c.configured;
        const std::size_t s = std::size_t(c.budget);
        // Besides the budget there are up to 1023 bytes for alignment and 4 bytes for each block.
        // For 1025 configured: 2048 + 1023 + 2 * 4 - 1 = 3078.
        EXPECT_EQ(RecordingPool::managedBytes, s + 1023 + s / 1024 * 4 - 1);
        app.reset();
    }
}

TEST_F(TextCache, DisabledCacheHasNoPoolAndDrawsDirectly)
{
    TestPlatform::configuration().textCacheEnabled = 0;
    // The budget is static and may hold a value from an earlier test, so the check is that a
    // disabled start leaves it as it was.
    const int budget = GraphicsDevice::m_maxTextCacheSize;
    start();
    EXPECT_FALSE(GraphicsDevice::m_textCacheEnabled);
    EXPECT_EQ(GraphicsDevice::m_maxTextCacheSize, budget);
    EXPECT_EQ(TestPlatform::instance().allocator(PlatformInterface::MemoryAllocator::TextCachePool).allocations(), 0);
    // Two characters on purpose: a single bitmap character is not cached even with the cache on
    // and would prove nothing here.
    Text &t = addText("ab", &engine);
    CpuDevice device(PixelFormat_ARGB32, 40, 20);
    draw(t, 1, device);
    EXPECT_EQ(t.node.cacheEntry, nullptr);
}

using TextCacheDeathTest = TextCache;

TEST_F(TextCacheDeathTest, PoolFailuresAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestPlatform::instance().allocator(PlatformInterface::MemoryAllocator::TextCachePool).setFailing(true);
    // start() dies in the child process, so in this process app is still empty for the second
    // case.
    EXPECT_DEATH(start(), fatalReport(174, 408));
    // The pool memory must be available again, so that the next failure comes from the allocator
    // object and nothing else.
    TestPlatform::instance().allocator(PlatformInterface::MemoryAllocator::TextCachePool).setFailing(false);
    // An allocator object the heap cannot give.
    static constexpr Private::TextCachePoolType huge{0xFFFFFFFFu, &RecordingPool::construct, &RecordingPool::destruct,
                                                     &RecordingPool::used};
    Private::installRuntime({.text = Private::constructEmberTextBuild(), .textCachePool = &huge});
    EXPECT_DEATH(start(), fatalReport(171, 416));
}

TEST_F(TextCacheDeathTest, GlyphDepthsMustMatch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::uint8_t pixels[16] = {};
    AlphaMap entry;
    entry.data = pixels;
    entry.width = 16;
    entry.height = 1;
    entry.bitsPerPixel = 8;
    AlphaMap glyph = entry;
    glyph.bitsPerPixel = 1;
    Private::TextCacheBlendTarget target{&entry, pixels, Rect()};
    // The entry has 8 bits a pixel and the glyph 1; there is no conversion between depths.
    EXPECT_DEATH(Private::blendToAlphaMap(&target, Point(), &glyph, nullptr, {}), fatalReport(172, 187));
    // Equal depths are not enough either: 4 bits is a depth the blending does not handle.
    entry.bitsPerPixel = glyph.bitsPerPixel = 4;
    EXPECT_DEATH(Private::blendToAlphaMap(&target, Point(), &glyph, nullptr, {}), fatalReport(177, 245));
    // A bitmap glyph without a path cannot be collected into path data.
    EXPECT_DEATH(Private::appendToPath(nullptr, Point(), &glyph, nullptr, {}), fatalReport(175, 66));
    const std::uint8_t arc[] = {1, 6};
    const float coordinates[] = {0, 0, 1, 1, 0, 2, 2};
    PlatformInterface::PathData path;
    path.segments = arc;
    path.segmentCount = 2;
    path.coordinates = coordinates;
    path.coordinateCount = 7;
    Private::TextPathData collector;
    EXPECT_DEATH(Private::appendToPath(&collector, Point(), nullptr, &path, {}), fatalReport(176, 116));
}

TEST_F(TextCache, OneCharacterBitmapTextsAreNotCachedPathTextsAre)
{
    start();
    Text &one = addText("a", &engine);
    CpuDevice device(PixelFormat_ARGB32, 40, 20);
    // Drawn with the cache enabled and with room to spare, so the null entry below comes from the
    // length of the text.
    draw(one, 1, device);
    EXPECT_EQ(one.node.cacheEntry, nullptr);

    MonospaceEngine paths;
    // Makes the engine deliver outlines. For these even a single character gets an entry, which
    // holds path data in place of pixels.
    paths.paths = true;
    Text &path = addText("a", &paths);
    draw(path, 1, device);
    ASSERT_NE(path.node.cacheEntry, nullptr);
    EXPECT_TRUE(path.node.cacheEntry->path);
    // One glyph: its two segments and the separator, its two points moved by the glyph position.
    EXPECT_EQ(path.node.cacheEntry->pathData.segmentCount, 3u);
    EXPECT_EQ(path.node.cacheEntry->pathData.coordinateCount, 4u);
    EXPECT_EQ(path.node.cacheEntry->pathData.segments[2], PlatformInterface::PathData::Separator);
}

TEST_F(TextCache, EntryHeaderAndRows)
{
    start();
    Text &t = addText("abc", &engine);
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    draw(t, 7, device);
    TextCacheEntry *e = t.node.cacheEntry;
    ASSERT_NE(e, nullptr);
    // The entry points back at the node's own pointer, so whoever removes the entry can clear that
    // pointer and the item never keeps a dangling one.
    EXPECT_EQ(e->owner, &t.node.cacheEntry);
    // New entries are put at the head of the list.
    EXPECT_EQ(TextCacheEntry::textCache, e);
    EXPECT_EQ(e->lastUsed, 7u);
    EXPECT_EQ(e->map.bitsPerPixel, 8);
    // Bytes per line rounded up to the glyph stride alignment (16).
    EXPECT_EQ(e->map.width % 16, 0);
    EXPECT_GE(e->map.width, t.bounds.width());
    EXPECT_EQ(e->map.height, t.bounds.height());
    EXPECT_EQ(e->map.contentRect(),
              Rect(0, 0, std::int16_t(t.bounds.width() - 1), std::int16_t(t.bounds.height() - 1)));
    // Rows at the next multiple of the memory alignment after the header.
    const auto rows = reinterpret_cast<std::uintptr_t>(e->map.data);
    EXPECT_EQ(rows % 8, 0u);
    EXPECT_GE(rows, reinterpret_cast<std::uintptr_t>(e) + sizeof(TextCacheEntry));
    EXPECT_LT(rows, reinterpret_cast<std::uintptr_t>(e) + sizeof(TextCacheEntry) + 8);
    // The running total has to agree with the heap, since the budget is checked in terms of it.
    EXPECT_EQ(Private::textCacheSize, heap().bytesInUse());
    EXPECT_GT(Private::textCacheSize, 0u);

    draw(t, 9, device);
    // The second draw finds the entry and reuses it; just lastUsed moves from 7 to 9.
    EXPECT_EQ(t.node.cacheEntry, e);
    EXPECT_EQ(e->lastUsed, 9u);
}

TEST_F(TextCache, OverBudgetTextIsDrawnDirectlyEveryFrame)
{
    TestPlatform::configuration().textCacheSize = 1024;
    start();
    // 27 characters of 10 px need 272 bytes a line after padding, and 10 lines make 2720 bytes,
    // more than the whole budget of 1024.
    Text &t = addText("a long text that cannot fit", &engine);
    CpuDevice device(PixelFormat_ARGB32, 300, 20);
    // Repeated over several frames, because failing to get an entry must neither leave one behind
    // nor add to the total.
    for (unsigned frame = 1; frame < 4; ++frame) {
        draw(t, frame, device);
        EXPECT_EQ(t.node.cacheEntry, nullptr);
    }
    EXPECT_EQ(Private::textCacheSize, 0u);
}

TEST_F(TextCache, EntriesAreEvictedOnlyWhenOlderThanTheMaximumAge)
{
    // Room for one entry of "abcd" (40 x 10 px, 48 bytes a line) but not two.
    TestPlatform::configuration().textCacheSize = 1024;
    start();
    Text &first = addText("abcd", &engine);
    Text &second = addText("dcba", &engine);
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    const unsigned n = 10;
    draw(first, n, device);
    ASSERT_NE(first.node.cacheEntry, nullptr);
    // The first entry is one frame old, which is too young to evict. The second text is drawn
    // without an entry instead of pushing it out.
    draw(second, n + 1, device);
    EXPECT_EQ(second.node.cacheEntry, nullptr);
    EXPECT_NE(first.node.cacheEntry, nullptr);
    // At an age of two frames the first entry may go. Evicting it also clears the pointer in its
    // node, and its space goes to the second text.
    draw(second, n + 2, device);
    EXPECT_NE(second.node.cacheEntry, nullptr);
    EXPECT_EQ(first.node.cacheEntry, nullptr);
    EXPECT_EQ(TextCacheEntry::textCache, second.node.cacheEntry);
    // The evicted entry is unlinked, so the list holds the second one alone.
    EXPECT_EQ(second.node.cacheEntry->next, nullptr);
}

TEST_F(TextCache, ChangedTextOrphansItsEntryUntilTheSweep)
{
    start();
    Text &t = addText("abc", &engine);
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    draw(t, 5, device);
    // Kept as a raw pointer. It may be read until the second sweep below, because an orphan stays
    // allocated until then.
    TextCacheEntry *old = t.node.cacheEntry;
    ASSERT_NE(old, nullptr);
    t.text.setValue(Private::String("abcd"));
    Private::ChangeEventBase::emitChangeEvents();
    // The change separates node and entry at once from both sides, but leaves the memory to the
    // sweep. The flag records that there is something to sweep.
    EXPECT_EQ(t.node.cacheEntry, nullptr);
    EXPECT_EQ(old->owner, nullptr);
    EXPECT_TRUE(TextCacheEntry::hasEntriesPendingCleanup);

    draw(t, 6, device);
    TextCacheEntry *fresh = t.node.cacheEntry;
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    // The orphan stays linked behind the new entry, which is how the sweep finds it.
    EXPECT_EQ(fresh->next, old);

    Private::sweepTextCache(6); // one frame old: stays
    EXPECT_EQ(fresh->next, old);
    EXPECT_TRUE(TextCacheEntry::hasEntriesPendingCleanup);
    // Now 7 - 5 = 2 frames old, the orphan is released and old must not be read any more. The flag
    // drops because no orphan is left, and the entry that still has an owner survives.
    Private::sweepTextCache(7);
    EXPECT_EQ(fresh->next, nullptr);
    EXPECT_FALSE(TextCacheEntry::hasEntriesPendingCleanup);
    EXPECT_EQ(t.node.cacheEntry, fresh);
}

TEST_F(TextCache, AlignmentChangeOrphansTheEntry)
{
    start();
    Text &t = addText("abc", &engine);
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    draw(t, 1, device);
    ASSERT_NE(t.node.cacheEntry, nullptr);
    // The characters stay the same, but the entry holds them already placed in their lines, so it
    // can't be used for another alignment.
    t.horizontalAlignment.setValue(Text::AlignRight);
    Private::ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(t.node.cacheEntry, nullptr);
}

TEST_F(TextCache, RefusedPathBuffersDropTheEntryAndDrawDirectly)
{
    start();
    MonospaceEngine paths;
    paths.paths = true;
    Text &t = addText("abc", &paths);
    // Set after the item exists and before its first draw, which is when the cache asks for
    // memory.
    RecordingPool::refusePathBuffers = true;
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    draw(t, 1, device);
    EXPECT_EQ(t.node.cacheEntry, nullptr);
    // The entry had already been started when its buffers were refused, so everything must be
    // undone: the node's pointer, the list, the running total and the heap.
    EXPECT_EQ(TextCacheEntry::textCache, nullptr);
    EXPECT_EQ(Private::textCacheSize, 0u);
    EXPECT_EQ(heap().bytesInUse(), 0u);
}

TEST_F(TextCache, ApplicationDestroyedBeforeItsItemsLeavesThemAlone)
{
    start();
    Text &t = addText("abc", &engine);
    CpuDevice device(PixelFormat_ARGB32, 60, 20);
    draw(t, 1, device);
    ASSERT_NE(t.node.cacheEntry, nullptr);
    app.reset();
    // Ending the application clears the node's pointer along with the pool. The text change that
    // follows therefore finds no entry to orphan and does not touch released memory.
    EXPECT_EQ(t.node.cacheEntry, nullptr);
    t.text.setValue(Private::String("abcd"));
    Private::ChangeEventBase::emitChangeEvents();
    items.clear(); // under ASan: nothing reaches into the released pool
}

TEST(TextCacheBlend, OverlappingGlyphsAddAndSaturate)
{
    std::uint8_t rows[2 * 8] = {};
    AlphaMap entry;
    entry.data = rows;
    entry.width = 8;
    entry.height = 2;
    Private::TextCacheBlendTarget target{&entry, rows, Rect()};
    const std::uint8_t a[] = {100, 200, 100, 200, 100, 200, 100, 200};
    AlphaMap glyph;
    glyph.data = a;
    glyph.width = 4;
    glyph.height = 2;
    Private::blendToAlphaMap(&target, Point(0, 0), &glyph, nullptr, {});
    Private::blendToAlphaMap(&target, Point(2, 0), &glyph, nullptr, {});
    // The second copy starts at x 2, so columns 2 and 3 overlap: 100 + 100 = 200, and 200 + 200 =
    // 400 is held at 255 instead of wrapping to 144. The glyph ends at column 5, so the last two
    // stay 0.
    const std::uint8_t expected[] = {100, 200, 200, 255, 100, 200, 0, 0, 100, 200, 200, 255, 100, 200, 0, 0};
    EXPECT_EQ(0, std::memcmp(rows, expected, sizeof rows));
    // A path without a map does nothing.
    PlatformInterface::PathData path;
    Private::blendToAlphaMap(&target, Point(0, 0), nullptr, &path, {});
    EXPECT_EQ(0, std::memcmp(rows, expected, sizeof rows));
}

TEST(TextCacheBlend, GlyphsLargerThanTheEntryAreClipped)
{
    // The entry is the start of a larger buffer; the guard bytes stay untouched.
    std::vector<std::uint8_t> buffer(4 * 3 + 16, 0xEE);
    AlphaMap entry;
    entry.data = buffer.data();
    entry.width = 4;
    entry.height = 3;
    // Clears the 12 bytes of the entry and leaves 16 guard bytes at 0xEE behind them.
    std::fill(buffer.begin(), buffer.begin() + 12, 0);
    Private::TextCacheBlendTarget target{&entry, buffer.data(), Rect()};
    std::vector<std::uint8_t> big(6 * 5, 9);
    AlphaMap glyph;
    glyph.data = big.data();
    glyph.width = 6;
    glyph.height = 5;
    // Placed at -1, -1, the 6 x 5 glyph covers columns -1 to 4 and rows -1 to 3 and so sticks out
    // by one pixel on all four sides of the 4 x 3 entry.
    Private::blendToAlphaMap(&target, Point(-1, -1), &glyph, nullptr, {});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(buffer[std::size_t(i)], 9) << i;
    for (std::size_t i = 12; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE) << i;
}

TEST(TextCacheBlend, OneBitGlyphsAreOredAtUnalignedOffsets)
{
    std::uint8_t rows[2 * 2] = {0x01, 0x00, 0x00, 0x00};
    AlphaMap entry;
    entry.data = rows;
    entry.width = 16;
    entry.height = 2;
    entry.bitsPerPixel = 1;
    Private::TextCacheBlendTarget target{&entry, rows, Rect()};
    // 5 px wide glyph 10111, at x 3 (inside a byte) and at x 8 (whole bytes but 5 px).
    const std::uint8_t bits[] = {0xB8, 0xB8};
    AlphaMap glyph;
    glyph.data = bits;
    glyph.width = 5;
    glyph.height = 2;
    glyph.bitsPerPixel = 1;
    Private::blendToAlphaMap(&target, Point(3, 0), &glyph, nullptr, {});
    // 10111 moved right by 3 gives 00010111, or 0x17. It ends exactly at the byte edge (3 + 5 =
    // 8), so the next byte stays 0.
    EXPECT_EQ(rows[0], 0x01 | 0x17);
    EXPECT_EQ(rows[1], 0x00);
    Private::blendToAlphaMap(&target, Point(8, 1), &glyph, nullptr, {});
    // This is the glyph's second row from the first call; the call at y 1 writes to the byte
    // beside it.
    EXPECT_EQ(rows[2], 0x17);
    EXPECT_EQ(rows[3], 0xB8);
    // A whole-byte glyph at a byte boundary is ORed byte by byte.
    const std::uint8_t wide[] = {0x0F, 0xF0};
    glyph.data = wide;
    glyph.width = 8;
    glyph.height = 2;
    Private::blendToAlphaMap(&target, Point(8, 0), &glyph, nullptr, {});
    EXPECT_EQ(rows[1], 0x0F);
    // The second row meets the bits of the earlier glyph: 0xB8 | 0xF0 = 0xF8, so nothing already
    // set is lost.
    EXPECT_EQ(rows[3], 0xB8 | 0xF0);
}

// A rotation element for the item's transform list.
class Rotation : public Private::Items::TransformBase
{
public:
    explicit Rotation(float degrees) : m_degrees(degrees) {}
    Private::Items::TransformResult computeTransform() const override
    {
        PlatformInterface::Transform t;
        t.rotate(m_degrees);
        return Private::Items::TransformResult::planar(t);
    }

private:
    float m_degrees;
};

class CachedDrawing : public TextCache
{
protected:
    // Runs a whole application from start to end for one picture, so that the same text can be
    // drawn once with and once without the cache. It uses the default font, as no engine is passed
    // to addText().
    std::vector<std::uint32_t> render(bool cached, const char *s, Rotation *rotation = nullptr, int repeat = 1,
                                      const Rect *partial = nullptr)
    {
        TestPlatform::configuration().textCacheEnabled = cached;
        start();
        Text &t = addText(s);
        t.color.setValue(PlatformInterface::Rgba32(0xFF204080u));
        if (rotation)
            t.transform.append(rotation);
        CpuDevice device(PixelFormat_ARGB32, 160, 160);
        // Turned text needs room on other sides of its origin than level text does, hence the
        // different start point.
        const Point at = rotation ? Point(100, 10) : Point(10, 10);
        for (int i = 0; i < repeat; ++i) {
            // Back to white before each pass; otherwise the soft glyph edges would be blended over
            // the previous picture and grow darker.
            device.fill<std::uint32_t>(0xFFFFFFFFu);
            draw(t, unsigned(i + 1), device, at);
        }
        if (partial) {
            // Wipe a band and redraw only there.
            for (int y = partial->y1; y <= partial->y2; ++y)
                for (int x = partial->x1; x <= partial->x2; ++x)
                    std::memcpy(device->bits + y * device->bytesPerLine + x * 4, "\xFF\xFF\xFF\xFF", 4);
            // Uses a further frame and the existing entry, with drawing limited to the wiped band.
            draw(t, unsigned(repeat + 1), device, at, partial);
        }
        // Makes sure that the two pictures really came about in different ways; a text that
        // silently missed the cache would make the comparison meaningless.
        EXPECT_EQ(t.node.cacheEntry != nullptr, cached);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
                pixels.push_back(device.pixel32(x, y));
        // Items and application are released here, so the next call can start with another cache
        // setting. It also ends the item's use of the rotation, which belongs to the caller.
        items.clear();
        app.reset();
        return pixels;
    }

    // Returns the largest difference in any 8-bit channel and counts the pixels that differ at
    // all. 0xFF204080 against 0xFF214083 differs by 1, 0 and 3, so that pixel counts as 3. Both
    // pictures must have the same size.
    static int worstChannelDifference(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b,
                                      int *differing)
    {
        int worst = 0;
        *differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            int pixel = 0;
            for (int shift = 0; shift < 32; shift += 8)
                pixel = std::max(pixel, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
            worst = std::max(worst, pixel);
            *differing += pixel != 0;
        }
        return worst;
    }
};

TEST_F(CachedDrawing, CacheOnAndOffGiveIdenticalPixels)
{
    // DejaVu Sans at 20 px: no two glyph images of this text overlap.
    const auto direct = render(false, "Hello, cache");
    // Three passes, so that the picture compared comes from the stored entry and not from the pass
    // that filled it. Overlapping glyphs could differ here, because the cache adds their coverage
    // before any colour is applied.
    const auto cached = render(true, "Hello, cache", nullptr, 3);
    int differing = 0;
    EXPECT_EQ(worstChannelDifference(direct, cached, &differing), 0);
    // Two blank pictures would be equal as well, so some pixels must differ from the white
    // background.
    int ink = 0;
    for (std::uint32_t p : direct)
        ink += p != 0xFFFFFFFFu;
    EXPECT_GT(ink, 100);
}

TEST_F(CachedDrawing, PartialRepaintMatchesTheWholeDrawing)
{
    // A band of full width, 7 rows high with both ends included, that cuts through the letters.
    const Rect band(0, 14, 159, 20);
    const auto whole = render(true, "Partial text");
    const auto partial = render(true, "Partial text", nullptr, 1, &band);
    int differing = 0;
    // Holds just when the clip is exact: a row too few leaves a white gap, and a row too many
    // blends soft edges a second time.
    EXPECT_EQ(worstChannelDifference(whole, partial, &differing), 0);
}

TEST_F(CachedDrawing, RotatedByNinetyDegreesWithinTolerance)
{
    Rotation directRotation(90);
    const auto direct = render(false, "Turned", &directRotation);
    Rotation cachedRotation(90);
    const auto cached = render(true, "Turned", &cachedRotation);
    int differing = 0;
    // Glyph by glyph against one map: sampling may differ by a few levels.
    const int worst = worstChannelDifference(direct, cached, &differing);
    // At most 8 of 255 levels in any channel, as a turned glyph is sampled between its pixels.
    EXPECT_LE(worst, 8);
    int ink = 0;
    for (std::uint32_t p : cached)
        ink += p != 0xFFFFFFFFu;
    // Counted in the cached picture, so that a cached text turned out of view can't pass.
    EXPECT_GT(ink, 50);
}

} // namespace
} // namespace Oru::Testing
