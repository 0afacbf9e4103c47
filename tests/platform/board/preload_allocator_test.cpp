// The preload allocator: downward, aligned, a sticky failure past the floor,
// and no way back.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/board/board_allocators.h"
#include "platform/board/memory_map.h"
#include "platform/board/preload_allocator.h"

namespace {

using Oru::Platform::ReversePreloadAllocator;
using Oru::PlatformInterface::MemoryAllocator;

// Checks an allocator that hands out blocks from the top of a region down to its floor, mostly on
// small stack arrays and once on the board's own preload region. Blocks are never returned, so
// each test builds its own allocator, and its requests depend on those made before them.
constexpr auto kUsage = MemoryAllocator::DefaultUsage;

TEST(PreloadAllocator, AllocatesDownwardFourByteAligned)
{
    alignas(16) unsigned char region[256];
    ReversePreloadAllocator<4> preload(region + sizeof region, region);
    // Sizes are rounded up to 4 before the top moves down: 10 takes 12, 3 takes 4 and 4 stays 4.
    // That leaves 236 bytes, which the last request uses up exactly.
    EXPECT_EQ(preload.allocate(10, kUsage), region + 256 - 12);
    EXPECT_EQ(preload.allocate(3, kUsage), region + 256 - 16);
    EXPECT_EQ(preload.allocate(4, kUsage), region + 256 - 20);
    EXPECT_EQ(preload.allocate(236, kUsage), region) << "exactly down to the floor";
}

TEST(PreloadAllocator, PastTheFloorARequestFailsAndSoDoesEveryLaterOne)
{
    alignas(16) unsigned char region[100];
    ReversePreloadAllocator<4> preload(region + sizeof region, region);
    EXPECT_NE(preload.allocate(60, kUsage), nullptr);
    EXPECT_EQ(preload.allocate(60, kUsage), nullptr);
    // 40 bytes are still free after the first block, so 4 would fit. It fails only because the
    // previous request did, and even a size of 0 then gets null.
    EXPECT_EQ(preload.allocate(4, kUsage), nullptr);
    EXPECT_EQ(preload.allocate(0, kUsage), nullptr);
    EXPECT_EQ(preload.initialTop(), reinterpret_cast<std::uintptr_t>(region + 100));
}

TEST(PreloadAllocator, ARequestBeyondTheAddressSpaceFails)
{
    alignas(16) unsigned char region[16];
    ReversePreloadAllocator<4> preload(region + sizeof region, region);
    // Rounding this size up to 4 in 32 bits would wrap to 0 and seem to fit, so the request must
    // be refused without wrapping.
    EXPECT_EQ(preload.allocate(0xFFFFFFFFu, kUsage), nullptr);
    EXPECT_EQ(preload.allocate(1, kUsage), nullptr);
}

TEST(PreloadAllocator, TheBoardsSpansThePreloadRegion)
{
    // The cast is unchecked and relies on the board using this exact type and alignment for
    // preloaded images.
    auto *preload = static_cast<ReversePreloadAllocator<4> *>(
        Oru::Platform::boardMemoryAllocator(MemoryAllocator::PreloadedImageData));
    const auto region = Oru::Platform::MemoryMap::preloadRegion();
    EXPECT_EQ(preload->initialTop(), reinterpret_cast<std::uintptr_t>(region.end));
    EXPECT_EQ(preload->floor(), reinterpret_cast<std::uintptr_t>(region.begin));
    EXPECT_EQ(region.size(), 0x800000u);
}

TEST(PreloadAllocatorDeathTest, NothingPreloadedComesBack)
{
    alignas(16) unsigned char region[64];
    ReversePreloadAllocator<4> preload(region + sizeof region, region);
    void *block = preload.allocate(8, kUsage);
    // Each death test runs its statement in a child process, so the block is still allocated for
    // the next one.
    EXPECT_DEATH(preload.reallocate(block, 16), "Orvia error: Platform::100071, line: 36, params: 0, 0, 0.");
    EXPECT_DEATH(preload.free(block), "Orvia error: Platform::100071, line: 43, params: 0, 0, 0.");
    EXPECT_DEATH(preload.acquire(block, 0, 8), "Orvia error: Platform::100071, line: 47, params: 0, 0, 0.");
    EXPECT_DEATH(preload.release(block, 0, 8), "Orvia error: Platform::100071, line: 51, params: 0, 0, 0.");
}

} // namespace
