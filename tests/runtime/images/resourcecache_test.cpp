/*
 * Draws small textures through a ResourceCache and checks when their data is copied, kept, evicted
 * or used uncopied. The fixture publishes its cache in oruResourceCaches, and Texture::bits() then
 * reaches it through the texture's cache index. Recency is measured in frames, so a test raises
 * the shared ResourceCache::frameCounter before each group of draws. Test allocators and a failing
 * heap force the paths on which no copy can be made.
 */
#include "runtime/images/resourcecache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/images/texture.h"
#include "tests/runtime/images/lookuptables.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Private {
namespace {

using PlatformInterface::MemoryAllocator;

constexpr std::uint32_t kTextureBytes = 100;

// Holds six textures of 100 bytes each, twice as many as the default cache has room for, so that
// tests can cause evictions. The counter, the cache table and the test platform are global, which
// is why both SetUp and TearDown put state back.
class ResourceCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        ResourceCache::frameCounter = 0;
        for (std::size_t i = 0; i < textures.size(); ++i) {
            // Texture i is filled with the byte i + 1, so no two textures have equal data and none
            // matches zeroed memory.
            data[i].fill(static_cast<std::uint8_t>(i + 1));
            textures[i] = Texture{
                data[i].data(), Texture::LoadThroughCache, 0, 0, 0, 10, 5, 20, PixelFormat_RGB565, 0, 0, kTextureBytes,
                nullptr};
        }
    }
    void TearDown() override
    {
        // The global table holds a plain pointer to the cache, so it is emptied together with it;
        // otherwise the next test would start with a pointer to a destroyed cache.
        cache.reset();
        oruResourceCaches = {nullptr, 0};
        Testing::setHeapFailing(false);
    }

    // A cache holding three textures at most.
    void makeCache(std::uint32_t capacity = 3 * kTextureBytes)
    {
        // The 1 is the allocation type under which TheCacheForAnAllocationTypeIsFoundByType later
        // looks the cache up.
        cache = std::make_unique<ResourceCache>(&allocator(), 0,
                                                PlatformInterface::RuntimeAllocationTypeInfo{1, capacity});
        table[0] = cache.get();
        oruResourceCaches = {table, 1};
    }
    Testing::TestAllocator &allocator()
    {
        return Testing::TestPlatform::instance().allocator(MemoryAllocator::ImageResourceCache);
    }
    void drawFrame(std::initializer_list<int> drawn)
    {
        // The counter moves once, before the draws, so all textures of one call count as drawn in
        // the same frame.
        ++ResourceCache::frameCounter;
        for (int i : drawn)
            ASSERT_NE(textures[i].bits(), nullptr) << "texture " << i;
    }
    // A texture's cacheNode is set while the cache holds its copy and is null again after
    // eviction, so no search in the cache is needed.
    bool cached(int i) const { return textures[i].cacheNode != nullptr; }

    std::array<std::array<std::uint8_t, kTextureBytes>, 6> data{};
    std::array<Texture, 6> textures{};
    std::unique_ptr<ResourceCache> cache;
    ResourceCache *table[1] = {nullptr};
};

TEST_F(ResourceCacheTest, TheFirstDrawCopiesTheDataIntoTheCache)
{
    makeCache();
    const std::uint8_t *bits = textures[0].bits();
    ASSERT_NE(bits, nullptr);
    EXPECT_NE(bits, data[0].data());
    EXPECT_EQ(std::memcmp(bits, data[0].data(), kTextureBytes), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bits) % imageRequiredAlignment, 0u);
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->bytesInUse(), kTextureBytes);
    // The flush covers exactly the 100 bytes just written, and has to be the last platform call of
    // the load.
    EXPECT_EQ(Testing::TestPlatform::instance().calls().back(), "flushCachesForAsyncRead 100");

    // Later draws use the same copy without allocating.
    const long allocations = allocator().allocations();
    EXPECT_EQ(textures[0].bits(), bits);
    EXPECT_EQ(allocator().allocations(), allocations);
}

// After frame 2 the three places hold 0, 1 and 2, last drawn in frames 2, 1 and 2. Frame 3
// therefore drops 1, and frame 4 drops 2, because 0 and 3 were both drawn in frame 3.
TEST_F(ResourceCacheTest, ATextureDrawnEveryFrameStaysWhileTheLeastRecentlyDrawnGo)
{
    makeCache();
    drawFrame({0, 1}); // frame 1
    drawFrame({0, 2}); // frame 2: full
    const std::uint8_t *kept = textures[0].bits();
    drawFrame({0, 3}); // frame 3: 1 was drawn longest ago
    EXPECT_FALSE(cached(1));
    EXPECT_TRUE(cached(2));
    drawFrame({0, 4}); // frame 4: then 2
    EXPECT_FALSE(cached(2));
    EXPECT_TRUE(cached(3));
    // Textures 1 to 5 take turns in the two places that 0 leaves free. Each one is gone before its
    // turn comes again, so every frame evicts, and 0 must survive all twenty.
    for (int frame = 0; frame < 20; ++frame)
        drawFrame({0, 1 + frame % 5});
    EXPECT_TRUE(cached(0));
    EXPECT_EQ(textures[0].bits(), kept);
    EXPECT_EQ(cache->count(), 3);
    EXPECT_LE(cache->bytesInUse(), 3 * kTextureBytes);
}

TEST_F(ResourceCacheTest, EvictionWaitsForAsynchronousReadsAndFreesTheCopy)
{
    // With room for a single copy, drawing texture 1 has to evict texture 0. The call log is
    // cleared in between so that only the eviction and the new load are seen.
    makeCache(kTextureBytes);
    drawFrame({0});
    Testing::TestPlatform::instance().clearCalls();
    drawFrame({1});
    const auto &calls = Testing::TestPlatform::instance().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "waitUntilAsyncReadFinished");
    EXPECT_FALSE(cached(0));
    // One live block is the copy of texture 1; a second would mean that the evicted copy was not
    // freed.
    EXPECT_EQ(allocator().liveBlocks(), 1);
}

TEST_F(ResourceCacheTest, TiesGoToTheEarliestEntry)
{
    makeCache();
    // All three are drawn in one frame and so are equally old. Texture 2 entered first and is the
    // one to go, although its index is the highest.
    drawFrame({2, 0, 1});
    ASSERT_TRUE(cache->removeOldest());
    EXPECT_FALSE(cached(2));
    EXPECT_TRUE(cached(0));
    EXPECT_TRUE(cached(1));
}

// Refuses every request while the cache holds anything.
struct OneCopyAtATime : MemoryAllocator {
    const ResourceCache *cache = nullptr;
    MemoryAllocator *backing = nullptr;
    void *allocate(unsigned size, UsagePattern p) override
    {
        // The answer depends on the cache's current count, so a request that was refused succeeds
        // once the cache has been emptied.
        return cache->count() > 0 ? nullptr : backing->allocate(size, p);
    }
    void free(void *block) override { backing->free(block); }
};

TEST_F(ResourceCacheTest, AFullAllocatorEvictsUntilTheCopyFits)
{
    OneCopyAtATime limited;
    limited.backing = &allocator();
    // The capacity of 100 textures is never reached here, so the refusing allocator is the only
    // possible cause of the eviction.
    cache = std::make_unique<ResourceCache>(&limited, 0,
                                            PlatformInterface::RuntimeAllocationTypeInfo{1, 100 * kTextureBytes});
    limited.cache = cache.get();
    table[0] = cache.get();
    oruResourceCaches = {table, 1};

    drawFrame({0});
    drawFrame({1});
    EXPECT_FALSE(cached(0));
    EXPECT_TRUE(cached(1));
    EXPECT_EQ(cache->count(), 1);
    // The cache must go before the test body ends: it holds a pointer to the local allocator,
    // which is already destroyed when TearDown runs.
    cache.reset();
    EXPECT_EQ(allocator().liveBlocks(), 0);
}

// With the allocator refusing everything, the load evicts 0 and 1 in turn, finds the cache empty
// and gives up with null. A loop that only ended on success would never return.
TEST_F(ResourceCacheTest, WhenNothingIsLeftToEvictTheDrawGetsNoDataInsteadOfSpinning)
{
    makeCache();
    drawFrame({0, 1});
    allocator().setFailing(true);
    ++ResourceCache::frameCounter;
    EXPECT_EQ(textures[2].bits(), nullptr);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_FALSE(cached(0));
    EXPECT_FALSE(cached(2));
    EXPECT_EQ(Testing::liveHeapBlocks(), 0) << "the node of the failed load is returned";

    allocator().setFailing(false);
    // Now the pixel allocator works and the heap that supplies the nodes fails. The last draw
    // succeeds, which shows that neither failure left the texture or the cache in a broken state.
    Testing::setHeapFailing(true);
    EXPECT_EQ(textures[2].bits(), nullptr);
    Testing::setHeapFailing(false);
    EXPECT_NE(textures[2].bits(), nullptr);
}

TEST_F(ResourceCacheTest, ATextureLargerThanItsCacheIsFatal)
{
    // A texture of 4096 bytes can't fit in 2048 however much is evicted. Its array really has only
    // 100 bytes, so the check has to end the program before any copying starts.
    makeCache(2048);
    textures[0].dataSize = 4096;
    EXPECT_DEATH(textures[0].bits(), "Orvia error: Core::90, line: 217, params: 4, 2, 0\\.");
}

TEST_F(ResourceCacheTest, WithoutAUsableCacheTheTextureIsDrawnFromItsData)
{
    // No caches at all, then index 255 (none configured), then an index past the table.
    EXPECT_EQ(textures[0].bits(), data[0].data());
    makeCache();
    textures[0].cacheIndex = Texture::NoCache;
    EXPECT_EQ(textures[0].bits(), data[0].data());
    // The table has one entry, so index 1 is the first one past its end. Going back to index 0
    // afterwards shows that the index alone made the difference.
    textures[0].cacheIndex = 1;
    EXPECT_EQ(textures[0].bits(), data[0].data());
    textures[0].cacheIndex = 0;
    EXPECT_NE(textures[0].bits(), data[0].data());
}

TEST_F(ResourceCacheTest, TheCacheForAnAllocationTypeIsFoundByType)
{
    EXPECT_EQ(resourceCacheIndexFor(1), Texture::NoCache);
    makeCache();
    EXPECT_EQ(resourceCacheIndexFor(1), 0);
    EXPECT_EQ(resourceCacheIndexFor(3), Texture::NoCache);
}

} // namespace
} // namespace Oru::Private
