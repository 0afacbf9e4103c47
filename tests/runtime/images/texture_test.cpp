/*
 * Checks how a texture describes its pixels and where its data is read from. The layout tests
 * compare bits per pixel and fetch functions with the drawing pipeline's own table, so the two
 * can't drift apart unnoticed. The Texture tests cover the drawn rectangle, direct access to the
 * data and the conversion to the platform's texture. The CopyTexture tests move data into
 * allocator memory, where a missing allocator is tolerated but a failed allocation is fatal.
 */
#include "runtime/images/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/images/texturelayout.h"
#include "runtime/platforminterface/alignedalloc.h"
#include "tests/runtime/images/lookuptables.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Private {
namespace {

using PlatformInterface::MemoryAllocator;

// One format value and the bits per pixel expected for it; 0 is expected for format 128.
struct LayoutCase {
    int format;
    int bits;
};

TEST(TextureLayout, BitsPerPixelAndFetchAgreeWithThePixelPipeline)
{
    const LayoutCase cases[] = {{0, 32}, {1, 32}, {2, 32},  {4, 16},  {5, 8},   {6, 1},   {7, 16},
                                {8, 16}, {9, 8},  {10, 32}, {11, 32}, {12, 32}, {13, 24}, {128, 0}};
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.format);
        const auto format = static_cast<PixelFormat>(c.format);
        const TextureLayout layout = getTextureLayout(format);
        EXPECT_EQ(layout.format, format);
        EXPECT_EQ(layout.bitsPerPixel, c.bits);
        // A format that the pipeline has no layout for must report a null fetch function, so the
        // expected value is null in that case too.
        const Graphics::PixelLayout *pipeline = Graphics::pixelLayoutFor(format);
        EXPECT_EQ(layout.fetch, pipeline ? pipeline->fetchRow : nullptr);
    }
    EXPECT_EQ(getTextureLayout(PixelFormat_RGB565).fetch, Graphics::pixelLayouts[4].fetchRow);
    EXPECT_EQ(getTextureLayout(PixelFormat_RLE_ARGB32_Premultiplied).fetch, nullptr);
}

TEST(TextureLayout, UnknownFormatsAreFatal)
{
    // The value 3 is a gap between listed formats, 14 follows the last of the low ones, and 127
    // and 200 lie on either side of 128.
    for (int format : {3, 14, 127, 200})
        EXPECT_DEATH(getTextureLayout(static_cast<PixelFormat>(format)), Testing::fatalReport(23, 553));
}

// Describes 4 x 2 pixels of 32 bits, so a line has 16 bytes and the whole texture 32. NoCache
// keeps it out of any resource cache.
Texture plainTexture(const std::uint8_t *data, std::uint32_t size)
{
    return Texture{data, 0, Texture::NoCache, 0, 0, 4, 2, 16, PixelFormat_ARGB32, 0, 0, size, nullptr};
}

TEST(Texture, ActualRectRemovesTheMargins)
{
    Texture t = plainTexture(nullptr, 0);
    t.x = 10;
    t.y = 20;
    t.width = 30;
    t.height = 40;
    // The corners are inclusive: 10 + 30 - 1 = 39 and 20 + 40 - 1 = 59.
    EXPECT_EQ(t.actualRect(), PlatformInterface::Rect(10, 20, 39, 59));
    t.margins = 0x01020304; // left 1, top 2, right 3, bottom 4
    // Left and top move the first corner to 10 + 1 and 20 + 2; right and bottom pull the last one
    // in to 39 - 3 and 59 - 4.
    EXPECT_EQ(t.actualRect(), PlatformInterface::Rect(11, 22, 36, 55));
    EXPECT_EQ(t.bitsPerPixel(), 32);
}

TEST(Texture, PlainTexturesAreDrawnFromTheirData)
{
    const std::uint8_t data[32] = {1};
    const Texture t = plainTexture(data, sizeof data);
    EXPECT_EQ(t.bits(), data);
}

class CopyTexture : public ::testing::Test
{
protected:
    // Allocators that a test made unavailable or failing belong to the shared platform object, so
    // each test starts by resetting it.
    void SetUp() override { Testing::TestPlatform::instance().reset(); }
};

TEST_F(CopyTexture, CopiesIntoMemoryOfTheTypeAtTheAlignment)
{
    // The values i * 7 run from 0 to 217 without repeating, so a shifted or shortened copy can't
    // compare equal.
    std::vector<std::uint8_t> data(32);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    Texture t = plainTexture(data.data(), 32);
    auto &allocator = Testing::TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData);
    copyTextureToRAM(&t, 64, 32, MemoryAllocator::PreloadedImageData);
    ASSERT_NE(t.data, data.data());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.data) % 64, 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(t.data, t.data + 32), data);
    EXPECT_EQ(allocator.liveBlocks(), 1);

    // Alignments below 4 are raised to 4.
    Texture u = plainTexture(data.data(), 32);
    copyTextureToRAM(&u, 1, 32, MemoryAllocator::PreloadedImageData);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(u.data) % 4, 0u);

    // Start-up copies live for the program; the test returns them.
    PlatformInterface::memutil_aligned_free(const_cast<std::uint8_t *>(t.data), &allocator);
    // The blocks go back through the aligned free and to the allocator they came from. The casts
    // are needed because Texture keeps its data pointer const.
    PlatformInterface::memutil_aligned_free(const_cast<std::uint8_t *>(u.data), &allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0);
}

// Having no allocator for the type is not an error: the call returns with the texture still
// pointing at its original data.
TEST_F(CopyTexture, WithoutAnAllocatorForTheTypeTheDataStays)
{
    std::uint8_t data[8] = {};
    Texture t = plainTexture(data, 8);
    Testing::TestPlatform::instance().setAllocatorAvailable(MemoryAllocator::PreloadedImageData, false);
    copyTextureToRAM(&t, 8, 8, MemoryAllocator::PreloadedImageData);
    EXPECT_EQ(t.data, data);
}

TEST_F(CopyTexture, NoMemoryIsFatal)
{
    std::uint8_t data[8] = {};
    Texture t = plainTexture(data, 8);
    // The allocator is set to fail inside the death statement, so only the child process is
    // affected. The request is for 4096 bytes while data has 8, so the failure must come before
    // any copying.
    EXPECT_DEATH(
        {
            Testing::TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData).setFailing(true);
            copyTextureToRAM(&t, 8, 4096, MemoryAllocator::PreloadedImageData);
        },
        "Orvia error: Core::87, line: 49, params: 4, 3, 0\\.");
}

} // namespace
} // namespace Oru::Private

#include "runtime/platforminterface/platformtexture.h"

namespace Oru::Private {
namespace {

TEST(Texture, PlatformTextureCarriesWhatTheEnginesDraw)
{
    const std::uint8_t data[40] = {};
    // Five pixels of 16 bits need only 10 bytes, but the line length is 20, so bytesPerLine must
    // be carried over and not computed from the width.
    Texture t{data, 0x02, Texture::NoCache, 3, 4, 5, 2, 20, PixelFormat_ARGB4444, 0, 0, 40, nullptr};
    PlatformInterface::Texture p = t.platformTexture();
    EXPECT_EQ(p.data, data);
    EXPECT_EQ(p.format, PixelFormat_ARGB4444);
    EXPECT_EQ(p.flags, 0x02);
    EXPECT_EQ(p.width, 5);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.bitsPerPixel, 16);
    EXPECT_EQ(p.bytesPerLine, 20);
    // A single nonzero margin byte is enough to add HasMargins, and the texture's own flag 0x02
    // must stay beside it.
    t.margins = 0x00000100;
    EXPECT_EQ(t.platformTexture().flags, 0x02 | Texture::HasMargins);
}

} // namespace
} // namespace Oru::Private
